# FAT12/16 boot sector code, from offset 62 of the boot sector (run at 0x7C3E). It reads
# the first root directory sector and, when its first entry is "IO      SYS" or
# "MSDOS   SYS", loads four sectors of that file to 0070:0000 and jumps there; otherwise
# it prints "Invalid system disk" (or "Disk I/O error" when a read failed) and "Replace
# the disk, and then press any key", waits for a key and asks the BIOS to boot again.
    .intel_syntax noprefix
    .code16
    .include "boot_steps.inc"
    .text
    .globl _start

    # Boot sector fields as loaded at 0x7C00.
    .set SECTORS_PER_CLUSTER, 0x7C0D
    .set RESERVED_SECTORS, 0x7C0E
    .set FAT_COUNT, 0x7C10
    .set ROOT_ENTRIES, 0x7C11
    .set SECTORS_PER_FAT, 0x7C16
    .set HIDDEN_SECTORS, 0x7C1C
    .set DRIVE, 0x7C24
    .set DIRBUF, 0x0500             # one directory sector
    .set FIRST_CLUSTER, DIRBUF + 26 # of the first directory entry

_start:
    # Stack below 0x7C00; keep the BIOS drive in the boot sector's drive number field.
    # Read the first root directory sector (hidden + reserved + FATs x sectors per FAT);
    # the data area follows the root directory's 32-byte entries.
    cli
    xor ax, ax
    mov ss, ax
    mov sp, 0x7C00
    mov ds, ax
    mov es, ax
    sti
    cld
    mov byte ptr [DRIVE], dl
    movzx eax, byte ptr [FAT_COUNT]
    movzx ecx, word ptr [SECTORS_PER_FAT]
    mul ecx
    movzx ecx, word ptr [RESERVED_SECTORS]
    add eax, ecx
    add eax, dword ptr [HIDDEN_SECTORS]
    mov bx, DIRBUF
    call read_one
    jc io_error
    movzx ecx, word ptr [ROOT_ENTRIES]
    shr cx, 4
    add eax, ecx
    mov dword ptr [data_lba], eax
    find_system_file

found:
    # Load four sectors of the file from its first cluster to 0070:0000 and start it.
    movzx eax, word ptr [FIRST_CLUSTER]
    sub eax, 2
    movzx ecx, byte ptr [SECTORS_PER_CLUSTER]
    mul ecx
    add eax, dword ptr [data_lba]
    start_system_file

    .include "boot_routines.inc"
data_lba:
    .long 0
names:
    .ascii "IO      SYS"
    .ascii "MSDOS   SYS"
    .byte 0
    .include "boot_texts.inc"
