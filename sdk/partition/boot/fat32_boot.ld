/* The FAT32 boot code's two parts at the addresses they run at. */
ENTRY(_start)
SECTIONS {
    .part1 0x7C5A : { *(.part1) }
    .part2 0x7E00 : { *(.part2) }
    /DISCARD/ : { *(.note*) *(.comment) }
}
