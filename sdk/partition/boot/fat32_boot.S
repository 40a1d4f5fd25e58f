# FAT32 boot code in two parts. The first runs from offset 90 of partition sector 0
# (0x7C5A): it reads partition sector 2 to 0x7E00 and continues there, or prints "Disk
# I/O error" when the read fails or the sector lacks its 0x55 0xAA mark; it holds the
# texts and the print, read and restart routines. The second, partition sector 2 from
# offset 0, reads the first sector of the root directory cluster and, when its first
# entry is "WINBOOT SYS", "IO      SYS" or "MSDOS   SYS", loads four sectors of that file
# to 0070:0000 and jumps there; otherwise it reports "Invalid system disk" through the
# first part. fat32_boot.ld places the two sections.
    .intel_syntax noprefix
    .code16
    .include "boot_steps.inc"
    .globl _start

    # Boot sector fields as loaded at 0x7C00.
    .set SECTORS_PER_CLUSTER, 0x7C0D
    .set RESERVED_SECTORS, 0x7C0E
    .set FAT_COUNT, 0x7C10
    .set HIDDEN_SECTORS, 0x7C1C
    .set SECTORS_PER_FAT, 0x7C24
    .set ROOT_CLUSTER, 0x7C2C
    .set DRIVE, 0x7C40
    .set STAGE2, 0x7E00             # where partition sector 2 is read to
    .set DIRBUF, 0x0500             # one directory sector
    .set CLUSTER_HIGH, DIRBUF + 20  # of the first directory entry
    .set CLUSTER_LOW, DIRBUF + 26

    .section .part1, "ax"
_start:
    # Stack below 0x7C00; keep the BIOS drive in the boot sector's drive number field;
    # read partition sector 2 (hidden + 2) to 0x7E00 and continue there.
    cli
    xor ax, ax
    mov ss, ax
    mov sp, 0x7C00
    mov ds, ax
    mov es, ax
    sti
    cld
    mov byte ptr [DRIVE], dl
    mov eax, dword ptr [HIDDEN_SECTORS]
    add eax, 2
    mov bx, STAGE2
    call read_one
    jc io_error
    cmp word ptr [STAGE2+510], 0xAA55
    jne io_error
    jmp stage2

    .include "boot_routines.inc"
    .include "boot_texts.inc"

    .section .part2, "ax"
stage2:
    # Data LBA = hidden + reserved + FATs x sectors per FAT; read the first sector of
    # the root directory cluster.
    movzx eax, byte ptr [FAT_COUNT]
    mul dword ptr [SECTORS_PER_FAT]
    movzx ecx, word ptr [RESERVED_SECTORS]
    add eax, ecx
    add eax, dword ptr [HIDDEN_SECTORS]
    mov dword ptr [data_lba], eax
    mov eax, dword ptr [ROOT_CLUSTER]
    call cluster_lba
    mov bx, DIRBUF
    call read_one
    jc io_error
    find_system_file

found:
    # Load four sectors of the file from its first cluster to 0070:0000 and start it.
    mov ax, word ptr [CLUSTER_HIGH]
    shl eax, 16
    mov ax, word ptr [CLUSTER_LOW]
    call cluster_lba
    start_system_file

    # EAX = data LBA + (cluster EAX - 2) x sectors per cluster.
cluster_lba:
    sub eax, 2
    movzx ecx, byte ptr [SECTORS_PER_CLUSTER]
    mul ecx
    add eax, dword ptr [data_lba]
    ret

data_lba:
    .long 0
names:
    .ascii "WINBOOT SYS"
    .ascii "IO      SYS"
    .ascii "MSDOS   SYS"
    .byte 0
