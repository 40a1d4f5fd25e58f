# MBR loader, bytes 0 onwards of the MBR, run by the BIOS at 0x7C00 and moved to 0x0600.
# It finds the active partition entry, reads that partition's first sector to 0x7C00
# and jumps to it with the BIOS drive in DL; with no active entry, a failed read or a
# sector without the 0x55 0xAA mark it prints a text and halts. The texts follow the
# code in the MBR; the builder stores their addresses in the table at `texts`.
    .intel_syntax noprefix
    .code16
    .text
    .globl _start

    .set LOADED, 0x0600             # where the code runs after the move
    .set ENTRIES, LOADED + 0x1BE    # the partition table as moved
    .set BOOT, 0x7C00               # where the partition's first sector is read to

_start:
    # Stack below the loaded sector; copy the 512 bytes at 0x7C00 to 0x0600 and continue
    # there, so that the partition's boot sector can be loaded at 0x7C00.
    cli
    xor ax, ax
    mov ss, ax
    mov sp, BOOT
    mov ds, ax
    mov es, ax
    sti
    cld
    mov si, BOOT
    mov di, LOADED
    mov cx, 256
    rep movsw
    ljmp 0, relocated

relocated:
    # Keep the BIOS drive number and look for the active entry (0x80) among the four.
    mov byte ptr [drive], dl
    mov si, ENTRIES
    mov cx, 4
find:
    cmp byte ptr [si], 0x80
    je found
    add si, 16
    loop find
    mov si, word ptr [texts]
    jmp fail

found:
    # Read the partition's first sector (its LBA from the entry) to 0x7C00 with an
    # extended read, check its 0x55 0xAA mark and jump to it; DL holds the drive, DS:SI
    # the entry.
    mov ax, word ptr [si+8]
    mov word ptr [dap+8], ax
    mov ax, word ptr [si+10]
    mov word ptr [dap+10], ax
    push si
    mov si, offset dap
    mov ah, 0x42
    mov dl, byte ptr [drive]
    int 0x13
    pop si
    mov bx, word ptr [texts+2]
    jc fail_bx
    mov bx, word ptr [texts+4]
    cmp word ptr [BOOT+510], 0xAA55
    jne fail_bx
    mov dl, byte ptr [drive]
    ljmp 0, BOOT

fail_bx:
    # Print the zero-terminated text at SI through the BIOS teletype, then halt.
    mov si, bx
fail:
    lodsb
    test al, al
    jz halt
    mov ah, 0x0E
    mov bx, 7
    int 0x10
    jmp fail
halt:
    hlt
    jmp halt

dap:                                # disk address packet: one sector to 0000:7C00
    .byte 16, 0
    .word 1
    .word BOOT, 0
    .long 0, 0
drive:
    .byte 0
    # The MBR builder writes the texts' addresses at offset 0x90 (the code must end
    # before it).
    .org 0x90
texts:                              # addresses of: no active entry, read failed, no boot mark
    .word 0, 0, 0
