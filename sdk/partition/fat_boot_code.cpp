#include "partition/fat_boot_code.h"

namespace wqx::partition {

namespace {

// Each table lists the code as loaded, one instruction per line with its assembly.
// Addresses are absolute: the loader runs at 0x0600, the boot sectors at 0x7C00 (so
// the boot sector fields are at 0x7C0B onwards), the FAT32 second part at 0x7E00.
// DRIVE is the boot sector's drive number field (0x7C24 on FAT12/16, 0x7C40 on FAT32),
// DIRBUF the buffer for one directory sector at 0x0500, dap the disk address packet of
// the extended read (size, count, buffer offset and segment, 64-bit LBA).

constexpr std::uint8_t kMbrLoader[] = {
    // Stack below the loaded sector; copy the 512 bytes at 0x7C00 to 0x0600 and continue there,
    // so that the partition's boot sector can be loaded at 0x7C00.
    // _start:
    0xFA,                                           // cli
    0x31, 0xC0,                                     // xor ax, ax
    0x8E, 0xD0,                                     // mov ss, ax
    0xBC, 0x00, 0x7C,                               // mov sp, 0x7C00
    0x8E, 0xD8,                                     // mov ds, ax
    0x8E, 0xC0,                                     // mov es, ax
    0xFB,                                           // sti
    0xFC,                                           // cld
    0xBE, 0x00, 0x7C,                               // mov si, 0x7C00
    0xBF, 0x00, 0x06,                               // mov di, 0x0600
    0xB9, 0x00, 0x01,                               // mov cx, 256
    0xF3, 0xA5,                                     // rep movsw
    0xEA, 0x1E, 0x06, 0x00, 0x00,                   // ljmp 0, relocated
    // Keep the BIOS drive number and look for the active entry (0x80) among the four.
    // relocated:
    0x88, 0x16, 0x8F, 0x06,                         // mov byte ptr [drive], dl
    0xBE, 0xBE, 0x07,                               // mov si, 0x07BE
    0xB9, 0x04, 0x00,                               // mov cx, 4
    // find:
    0x80, 0x3C, 0x80,                               // cmp byte ptr [si], 0x80
    0x74, 0x0B,                                     // je found
    0x83, 0xC6, 0x10,                               // add si, 16
    0xE2, 0xF6,                                     // loop find
    0x8B, 0x36, 0x90, 0x06,                         // mov si, word ptr [texts]
    0xEB, 0x36,                                     // jmp fail
    // Read the partition's first sector (its LBA from the entry) to 0x7C00 with an extended
    // read, check its 0x55 0xAA mark and jump to it; DL holds the drive, DS:SI the entry.
    // found:
    0x8B, 0x44, 0x08,                               // mov ax, word ptr [si+8]
    0xA3, 0x87, 0x06,                               // mov word ptr [dap+8], ax
    0x8B, 0x44, 0x0A,                               // mov ax, word ptr [si+10]
    0xA3, 0x89, 0x06,                               // mov word ptr [dap+10], ax
    0x56,                                           // push si
    0xBE, 0x7F, 0x06,                               // mov si, offset dap
    0xB4, 0x42,                                     // mov ah, 0x42
    0x8A, 0x16, 0x8F, 0x06,                         // mov dl, byte ptr [drive]
    0xCD, 0x13,                                     // int 0x13
    0x5E,                                           // pop si
    0x8B, 0x1E, 0x92, 0x06,                         // mov bx, word ptr [texts+2]
    0x72, 0x15,                                     // jc fail_bx
    0x8B, 0x1E, 0x94, 0x06,                         // mov bx, word ptr [texts+4]
    0x81, 0x3E, 0xFE, 0x7D, 0x55, 0xAA,             // cmp word ptr [0x7DFE], 0xAA55
    0x75, 0x09,                                     // jne fail_bx
    0x8A, 0x16, 0x8F, 0x06,                         // mov dl, byte ptr [drive]
    0xEA, 0x00, 0x7C, 0x00, 0x00,                   // ljmp 0, 0x7C00
    // Print the zero-terminated text at SI through the BIOS teletype, then halt.
    // fail_bx:
    0x89, 0xDE,                                     // mov si, bx
    // fail:
    0xAC,                                           // lodsb
    0x84, 0xC0,                                     // test al, al
    0x74, 0x09,                                     // jz halt
    0xB4, 0x0E,                                     // mov ah, 0x0E
    0xBB, 0x07, 0x00,                               // mov bx, 7
    0xCD, 0x10,                                     // int 0x10
    0xEB, 0xF2,                                     // jmp fail
    // halt:
    0xF4,                                           // hlt
    0xEB, 0xFD,                                     // jmp halt
    // Disk address packet: size 16, one sector, to 0000:7C00, 64-bit LBA.
    // dap:
    0x10, 0x00,                                     // .byte 16, 0
    0x01, 0x00,                                     // .word 1
    0x00, 0x7C, 0x00, 0x00,                         // .word 0x7C00, 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // .long 0, 0
    // drive:
    0x00,                                           // .byte 0
    // Addresses of the texts for: no active entry, read failed, no boot mark.
    // texts:
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // .word 0, 0, 0
};

constexpr std::uint8_t kFat1216Boot[] = {
    // Stack below 0x7C00; keep the BIOS drive in the boot sector's drive number field.
    // Read the first root directory sector (hidden + reserved + FATs x sectors per FAT);
    // the data area follows the root directory's 32-byte entries.
    // _start:
    0xFA,                                           // cli
    0x31, 0xC0,                                     // xor ax, ax
    0x8E, 0xD0,                                     // mov ss, ax
    0xBC, 0x00, 0x7C,                               // mov sp, 0x7C00
    0x8E, 0xD8,                                     // mov ds, ax
    0x8E, 0xC0,                                     // mov es, ax
    0xFB,                                           // sti
    0xFC,                                           // cld
    0x88, 0x16, 0x24, 0x7C,                         // mov byte ptr [DRIVE], dl
    0x66, 0x0F, 0xB6, 0x06, 0x10, 0x7C,             // movzx eax, byte ptr [0x7C10]
    0x66, 0x0F, 0xB7, 0x0E, 0x16, 0x7C,             // movzx ecx, word ptr [0x7C16]
    0x66, 0xF7, 0xE1,                               // mul ecx
    0x66, 0x0F, 0xB7, 0x0E, 0x0E, 0x7C,             // movzx ecx, word ptr [0x7C0E]
    0x66, 0x01, 0xC8,                               // add eax, ecx
    0x66, 0x03, 0x06, 0x1C, 0x7C,                   // add eax, dword ptr [0x7C1C]
    0xBB, 0x00, 0x05,                               // mov bx, DIRBUF
    0xE8, 0x57, 0x00,                               // call read_one
    0x72, 0x74,                                     // jc io_error
    0x66, 0x0F, 0xB7, 0x0E, 0x11, 0x7C,             // movzx ecx, word ptr [0x7C11]
    0xC1, 0xE9, 0x04,                               // shr cx, 4
    0x66, 0x01, 0xC8,                               // add eax, ecx
    0x66, 0xA3, 0x1F, 0x7D,                         // mov dword ptr [data_lba], eax
    0xBD, 0x23, 0x7D,                               // mov bp, offset names
    // Compare the first directory entry with each system file name in turn.
    // next_name:
    0x89, 0xEE,                                     // mov si, bp
    0x80, 0x3C, 0x00,                               // cmp byte ptr [si], 0
    0x74, 0x5F,                                     // je no_system
    0xBF, 0x00, 0x05,                               // mov di, DIRBUF
    0xB9, 0x0B, 0x00,                               // mov cx, 11
    0xF3, 0xA6,                                     // repe cmpsb
    0x74, 0x05,                                     // je found
    0x83, 0xC5, 0x0B,                               // add bp, 11
    0xEB, 0xEA,                                     // jmp next_name
    // Load four sectors of the file from its first cluster to 0070:0000 and start it.
    // found:
    0x66, 0x0F, 0xB7, 0x06, 0x1A, 0x05,             // movzx eax, word ptr [DIRBUF+26]
    0x66, 0x83, 0xE8, 0x02,                         // sub eax, 2
    0x66, 0x0F, 0xB6, 0x0E, 0x0D, 0x7C,             // movzx ecx, byte ptr [0x7C0D]
    0x66, 0xF7, 0xE1,                               // mul ecx
    0x66, 0x03, 0x06, 0x1F, 0x7D,                   // add eax, dword ptr [data_lba]
    0xBB, 0x00, 0x07,                               // mov bx, 0x0700
    0xB9, 0x04, 0x00,                               // mov cx, 4
    0xE8, 0x0E, 0x00,                               // call read_run
    0x72, 0x28,                                     // jc io_error
    0x8A, 0x16, 0x24, 0x7C,                         // mov dl, byte ptr [DRIVE]
    0xEA, 0x00, 0x00, 0x70, 0x00,                   // ljmp 0x0070, 0
    // Extended read of CX sectors at LBA EAX to 0000:BX; carry set on failure.
    // read_one:
    0xB9, 0x01, 0x00,                               // mov cx, 1
    // read_run:
    0x66, 0x60,                                     // pushad
    0x66, 0xA3, 0x17, 0x7D,                         // mov dword ptr [dap+8], eax
    0x89, 0x1E, 0x13, 0x7D,                         // mov word ptr [dap+4], bx
    0x89, 0x0E, 0x11, 0x7D,                         // mov word ptr [dap+2], cx
    0xBE, 0x0F, 0x7D,                               // mov si, offset dap
    0xB4, 0x42,                                     // mov ah, 0x42
    0x8A, 0x16, 0x24, 0x7C,                         // mov dl, byte ptr [DRIVE]
    0xCD, 0x13,                                     // int 0x13
    0x66, 0x61,                                     // popad
    0xC3,                                           // ret
    // Print the failure, ask for another disk, wait for a key and boot again.
    // io_error:
    0xBE, 0x50, 0x7D,                               // mov si, offset msg_io
    0xEB, 0x03,                                     // jmp report
    // no_system:
    0xBE, 0x3A, 0x7D,                               // mov si, offset msg_invalid
    // report:
    0xE8, 0x0C, 0x00,                               // call print
    0xBE, 0x61, 0x7D,                               // mov si, offset msg_replace
    0xE8, 0x06, 0x00,                               // call print
    0x30, 0xE4,                                     // xor ah, ah
    0xCD, 0x16,                                     // int 0x16
    0xCD, 0x19,                                     // int 0x19
    // print:
    0xAC,                                           // lodsb
    0x84, 0xC0,                                     // test al, al
    0x74, 0x09,                                     // jz done
    0xB4, 0x0E,                                     // mov ah, 0x0E
    0xBB, 0x07, 0x00,                               // mov bx, 7
    0xCD, 0x10,                                     // int 0x10
    0xEB, 0xF2,                                     // jmp print
    // done:
    0xC3,                                           // ret
    // dap:
    0x10, 0x00,                                     // .byte 16, 0
    0x01, 0x00,                                     // .word 1
    0x00, 0x00, 0x00, 0x00,                         // .word 0, 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // .long 0, 0
    // data_lba:
    0x00, 0x00, 0x00, 0x00,                         // .long 0
    // names:
    0x49, 0x4F, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, // .ascii "IO      SYS"
    0x53, 0x59, 0x53,
    0x4D, 0x53, 0x44, 0x4F, 0x53, 0x20, 0x20, 0x20, // .ascii "MSDOS   SYS"
    0x53, 0x59, 0x53,
    0x00,                                           // .byte 0
    // msg_invalid:
    0x0D, 0x0A, 0x49, 0x6E, 0x76, 0x61, 0x6C, 0x69, // .asciz "\r\nInvalid system disk"
    0x64, 0x20, 0x73, 0x79, 0x73, 0x74, 0x65, 0x6D,
    0x20, 0x64, 0x69, 0x73, 0x6B, 0x00,
    // msg_io:
    0x0D, 0x0A, 0x44, 0x69, 0x73, 0x6B, 0x20, 0x49, // .asciz "\r\nDisk I/O error"
    0x2F, 0x4F, 0x20, 0x65, 0x72, 0x72, 0x6F, 0x72,
    0x00,
    // msg_replace:
    0x0D, 0x0A, 0x52, 0x65, 0x70, 0x6C, 0x61, 0x63, // .asciz "\r\nReplace the disk, and then press any key\r\n"
    0x65, 0x20, 0x74, 0x68, 0x65, 0x20, 0x64, 0x69,
    0x73, 0x6B, 0x2C, 0x20, 0x61, 0x6E, 0x64, 0x20,
    0x74, 0x68, 0x65, 0x6E, 0x20, 0x70, 0x72, 0x65,
    0x73, 0x73, 0x20, 0x61, 0x6E, 0x79, 0x20, 0x6B,
    0x65, 0x79, 0x0D, 0x0A, 0x00,
};

constexpr std::uint8_t kFat32Boot[] = {
    // Stack below 0x7C00; keep the BIOS drive in the boot sector's drive number field;
    // read partition sector 2 (hidden + 2) to 0x7E00 and continue there.
    // _start:
    0xFA,                                           // cli
    0x31, 0xC0,                                     // xor ax, ax
    0x8E, 0xD0,                                     // mov ss, ax
    0xBC, 0x00, 0x7C,                               // mov sp, 0x7C00
    0x8E, 0xD8,                                     // mov ds, ax
    0x8E, 0xC0,                                     // mov es, ax
    0xFB,                                           // sti
    0xFC,                                           // cld
    0x88, 0x16, 0x40, 0x7C,                         // mov byte ptr [DRIVE], dl
    0x66, 0xA1, 0x1C, 0x7C,                         // mov eax, dword ptr [0x7C1C]
    0x66, 0x83, 0xC0, 0x02,                         // add eax, 2
    0xBB, 0x00, 0x7E,                               // mov bx, 0x7E00
    0xE8, 0x0D, 0x00,                               // call read_one
    0x72, 0x2A,                                     // jc io_error
    0x81, 0x3E, 0xFE, 0x7F, 0x55, 0xAA,             // cmp word ptr [0x7FFE], 0xAA55
    0x75, 0x22,                                     // jne io_error
    0xE9, 0x79, 0x01,                               // jmp stage2
    // Extended read of CX sectors at LBA EAX to 0000:BX; carry set on failure.
    // read_one:
    0xB9, 0x01, 0x00,                               // mov cx, 1
    // read_run:
    0x66, 0x60,                                     // pushad
    0x66, 0xA3, 0xD4, 0x7C,                         // mov dword ptr [dap+8], eax
    0x89, 0x1E, 0xD0, 0x7C,                         // mov word ptr [dap+4], bx
    0x89, 0x0E, 0xCE, 0x7C,                         // mov word ptr [dap+2], cx
    0xBE, 0xCC, 0x7C,                               // mov si, offset dap
    0xB4, 0x42,                                     // mov ah, 0x42
    0x8A, 0x16, 0x40, 0x7C,                         // mov dl, byte ptr [DRIVE]
    0xCD, 0x13,                                     // int 0x13
    0x66, 0x61,                                     // popad
    0xC3,                                           // ret
    // Print the failure, ask for another disk, wait for a key and boot again.
    // io_error:
    0xBE, 0xF2, 0x7C,                               // mov si, offset msg_io
    0xEB, 0x03,                                     // jmp report
    // no_system:
    0xBE, 0xDC, 0x7C,                               // mov si, offset msg_invalid
    // report:
    0xE8, 0x0C, 0x00,                               // call print
    0xBE, 0x03, 0x7D,                               // mov si, offset msg_replace
    0xE8, 0x06, 0x00,                               // call print
    0x30, 0xE4,                                     // xor ah, ah
    0xCD, 0x16,                                     // int 0x16
    0xCD, 0x19,                                     // int 0x19
    // print:
    0xAC,                                           // lodsb
    0x84, 0xC0,                                     // test al, al
    0x74, 0x09,                                     // jz done
    0xB4, 0x0E,                                     // mov ah, 0x0E
    0xBB, 0x07, 0x00,                               // mov bx, 7
    0xCD, 0x10,                                     // int 0x10
    0xEB, 0xF2,                                     // jmp print
    // done:
    0xC3,                                           // ret
    // dap:
    0x10, 0x00,                                     // .byte 16, 0
    0x01, 0x00,                                     // .word 1
    0x00, 0x00, 0x00, 0x00,                         // .word 0, 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // .long 0, 0
    // msg_invalid:
    0x0D, 0x0A, 0x49, 0x6E, 0x76, 0x61, 0x6C, 0x69, // .asciz "\r\nInvalid system disk"
    0x64, 0x20, 0x73, 0x79, 0x73, 0x74, 0x65, 0x6D,
    0x20, 0x64, 0x69, 0x73, 0x6B, 0x00,
    // msg_io:
    0x0D, 0x0A, 0x44, 0x69, 0x73, 0x6B, 0x20, 0x49, // .asciz "\r\nDisk I/O error"
    0x2F, 0x4F, 0x20, 0x65, 0x72, 0x72, 0x6F, 0x72,
    0x00,
    // msg_replace:
    0x0D, 0x0A, 0x52, 0x65, 0x70, 0x6C, 0x61, 0x63, // .asciz "\r\nReplace the disk, and then press any key\r\n"
    0x65, 0x20, 0x74, 0x68, 0x65, 0x20, 0x64, 0x69,
    0x73, 0x6B, 0x2C, 0x20, 0x61, 0x6E, 0x64, 0x20,
    0x74, 0x68, 0x65, 0x6E, 0x20, 0x70, 0x72, 0x65,
    0x73, 0x73, 0x20, 0x61, 0x6E, 0x79, 0x20, 0x6B,
    0x65, 0x79, 0x0D, 0x0A, 0x00,
};

constexpr std::uint8_t kFat32Boot2[] = {
    // Data LBA = hidden + reserved + FATs x sectors per FAT; read the first sector of the
    // root directory cluster.
    // stage2:
    0x66, 0x0F, 0xB6, 0x06, 0x10, 0x7C,             // movzx eax, byte ptr [0x7C10]
    0x66, 0xF7, 0x26, 0x24, 0x7C,                   // mul dword ptr [0x7C24]
    0x66, 0x0F, 0xB7, 0x0E, 0x0E, 0x7C,             // movzx ecx, word ptr [0x7C0E]
    0x66, 0x01, 0xC8,                               // add eax, ecx
    0x66, 0x03, 0x06, 0x1C, 0x7C,                   // add eax, dword ptr [0x7C1C]
    0x66, 0xA3, 0x7F, 0x7E,                         // mov dword ptr [data_lba], eax
    0x66, 0xA1, 0x2C, 0x7C,                         // mov eax, dword ptr [0x7C2C]
    0xE8, 0x48, 0x00,                               // call cluster_lba
    0xBB, 0x00, 0x05,                               // mov bx, DIRBUF
    0xE8, 0x5D, 0xFE,                               // call read_one
    0x0F, 0x82, 0x78, 0xFE,                         // jc io_error
    0xBD, 0x83, 0x7E,                               // mov bp, offset names
    // Compare the first directory entry with each system file name in turn.
    // next_name:
    0x89, 0xEE,                                     // mov si, bp
    0x80, 0x3C, 0x00,                               // cmp byte ptr [si], 0
    0x0F, 0x84, 0x71, 0xFE,                         // je no_system
    0xBF, 0x00, 0x05,                               // mov di, DIRBUF
    0xB9, 0x0B, 0x00,                               // mov cx, 11
    0xF3, 0xA6,                                     // repe cmpsb
    0x74, 0x05,                                     // je found
    0x83, 0xC5, 0x0B,                               // add bp, 11
    0xEB, 0xE8,                                     // jmp next_name
    // Load four sectors of the file from its first cluster to 0070:0000 and start it.
    // found:
    0xA1, 0x14, 0x05,                               // mov ax, word ptr [DIRBUF+20]
    0x66, 0xC1, 0xE0, 0x10,                         // shl eax, 16
    0xA1, 0x1A, 0x05,                               // mov ax, word ptr [DIRBUF+26]
    0xE8, 0x16, 0x00,                               // call cluster_lba
    0xBB, 0x00, 0x07,                               // mov bx, 0x0700
    0xB9, 0x04, 0x00,                               // mov cx, 4
    0xE8, 0x2B, 0xFE,                               // call read_run
    0x0F, 0x82, 0x43, 0xFE,                         // jc io_error
    0x8A, 0x16, 0x40, 0x7C,                         // mov dl, byte ptr [DRIVE]
    0xEA, 0x00, 0x00, 0x70, 0x00,                   // ljmp 0x0070, 0
    // EAX = data LBA + (cluster EAX - 2) x sectors per cluster.
    // cluster_lba:
    0x66, 0x83, 0xE8, 0x02,                         // sub eax, 2
    0x66, 0x0F, 0xB6, 0x0E, 0x0D, 0x7C,             // movzx ecx, byte ptr [0x7C0D]
    0x66, 0xF7, 0xE1,                               // mul ecx
    0x66, 0x03, 0x06, 0x7F, 0x7E,                   // add eax, dword ptr [data_lba]
    0xC3,                                           // ret
    // data_lba:
    0x00, 0x00, 0x00, 0x00,                         // .long 0
    // names:
    0x57, 0x49, 0x4E, 0x42, 0x4F, 0x4F, 0x54, 0x20, // .ascii "WINBOOT SYS"
    0x53, 0x59, 0x53,
    0x49, 0x4F, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, // .ascii "IO      SYS"
    0x53, 0x59, 0x53,
    0x4D, 0x53, 0x44, 0x4F, 0x53, 0x20, 0x20, 0x20, // .ascii "MSDOS   SYS"
    0x53, 0x59, 0x53,
    0x00,                                           // .byte 0
};

}  // namespace

std::span<const std::uint8_t> MbrLoaderCode() { return kMbrLoader; }
std::span<const std::uint8_t> Fat1216BootCode() { return kFat1216Boot; }
std::span<const std::uint8_t> Fat32BootCode() { return kFat32Boot; }
std::span<const std::uint8_t> Fat32BootCode2() { return kFat32Boot2; }

}  // namespace wqx::partition
