# cmake -DIN=FILE -DOUT=FILE -P bin2inc.cmake: the bytes of IN as a C list ("0xFA, ...").
file(READ ${IN} hex HEX)
string(TOUPPER "${hex}" hex)
string(REGEX REPLACE "([0-9A-F][0-9A-F])" "0x\\1, " bytes "${hex}")
file(WRITE ${OUT} "// Made from the assembly source at build time.\n${bytes}\n")
