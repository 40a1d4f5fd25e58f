# FAT12/16 boot sector code, from offset 62 of the boot sector (run at 0x7C3E). It reads
# the first root directory sector and, when its first entry is "IO      SYS" or
# "MSDOS   SYS", loads four sectors of that file to 0070:0000 and jumps there; otherwise
# it prints "Invalid system disk" (or "Disk I/O error" when a read failed) and "Replace
# the disk, and then press any key", waits for a key and asks the BIOS to boot again.
    .intel_syntax noprefix
    .code16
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
    mov bp, offset names

next_name:
    # Compare the first directory entry with each system file name in turn.
    mov si, bp
    cmp byte ptr [si], 0
    je no_system
    mov di, DIRBUF
    mov cx, 11
    repe cmpsb
    je found
    add bp, 11
    jmp next_name

found:
    # Load four sectors of the file from its first cluster to 0070:0000 and start it.
    movzx eax, word ptr [FIRST_CLUSTER]
    sub eax, 2
    movzx ecx, byte ptr [SECTORS_PER_CLUSTER]
    mul ecx
    add eax, dword ptr [data_lba]
    mov bx, 0x0700
    mov cx, 4
    call read_run
    jc io_error
    mov dl, byte ptr [DRIVE]
    ljmp 0x0070, 0

    # Extended read of CX sectors at LBA EAX to 0000:BX; carry set on failure.
read_one:
    mov cx, 1
read_run:
    pushad
    mov dword ptr [dap+8], eax
    mov word ptr [dap+4], bx
    mov word ptr [dap+2], cx
    mov si, offset dap
    mov ah, 0x42
    mov dl, byte ptr [DRIVE]
    int 0x13
    popad
    ret

    # Print the failure, ask for another disk, wait for a key and boot again.
io_error:
    mov si, offset msg_io
    jmp report
no_system:
    mov si, offset msg_invalid
report:
    call print
    mov si, offset msg_replace
    call print
    xor ah, ah
    int 0x16
    int 0x19

print:
    lodsb
    test al, al
    jz done
    mov ah, 0x0E
    mov bx, 7
    int 0x10
    jmp print
done:
    ret

dap:
    .byte 16, 0
    .word 1
    .word 0, 0
    .long 0, 0
data_lba:
    .long 0
names:
    .ascii "IO      SYS"
    .ascii "MSDOS   SYS"
    .byte 0
msg_invalid:
    .asciz "\r\nInvalid system disk"
msg_io:
    .asciz "\r\nDisk I/O error"
msg_replace:
    .asciz "\r\nReplace the disk, and then press any key\r\n"
