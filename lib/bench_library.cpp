// libwqxbench is made of the bench's own code (sim/); this file only gives the shared
// library a source of its own.
