/* The reserved area: sectors outside every unit, reached only through the controller's
   reserved-sector commands (0xD3 read, 0xD4 write), numbered from 0. */
#ifndef WQX_RESERVED_H
#define WQX_RESERVED_H

#include <stdint.h>

#include "wqx/types.h"

#include "wqx/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many sectors travel in one command; longer transfers go in pieces. */
#define WQX_RESERVED_PIECE_SECTORS 128u

/* Transfers on a record the caller opened and locked. `buffer` holds count * 512 bytes.
   A transfer that does not lie inside the reserved area (lba + count beyond its size)
   returns 0 before the buffer is touched or anything is sent. A read piece gets four
   attempts; a write piece one. The first piece that fails ends the transfer with 0, the
   pieces before it stay transferred. A count of 0 sends nothing and returns 1. */
WQX_API int ReadHiddenSectors(DiskInfo* record, uint32_t lba, void* buffer, uint32_t count);
WQX_API int WriteHiddenSectors(DiskInfo* record, uint32_t lba, const void* buffer, uint32_t count);

/* The same on the unit behind a drive letter (opened with the library's identity
   filters); 0 without sending anything when no unit of the controller has the letter. */
WQX_API int ReadHiddenArea(char letter, uint32_t lba, uint32_t count, void* buffer);
WQX_API int WriteHiddenArea(char letter, uint32_t lba, uint32_t count, const void* buffer);

/* Backup of reserved sector 0 of the first recognised device in the host file
   "C:\ResvBuffer.bin" (512 bytes, no header). The host maps that path: on the bench it
   lies inside the bench directory (host/C/ResvBuffer.bin), on this machine in the
   user's data directory ($XDG_DATA_HOME/wqx, else ~/.local/share/wqx).
   SaveResvBuffer returns the result of the sector read; a file that cannot be written
   does not change it. LoadResvBuffer refuses (0, nothing sent) when the file is missing
   or shorter than a sector. */
WQX_API int SaveResvBuffer(void);
WQX_API int LoadResvBuffer(void);

/* ---------------------------------------------------------------------------------
   The zone file table: reserved sector 0 holds the zone header, sectors 1-15 the table
   of entries, and the data region from sector 16 every file as one run of sectors.
   Names are at most WQX_ZONE_NAME_MAX bytes, compared byte for byte. */
#define WQX_ZONE_NAME_MAX 236u

/* On a record the caller opened and locked. */
/* Writes the zone header and an empty table; the last `tail` sectors of the area stay
   outside the data region (a tail that would leave no data region is ignored). */
WQX_API int InitReservedZone(DiskInfo* record, uint32_t tail);
/* The names, each followed by a NUL byte, into `destination` (NULL: only counted) of
   `capacity` bytes. Returns the bytes of the list, 1 when it is empty or the device has
   no reserved area, 0 when the table cannot be read or is corrupt. */
WQX_API int ListZoneFiles(DiskInfo* record, char* destination, uint32_t capacity);
/* Every entry in table order with its name's bytes as stored (any byte, NUL included):
   per entry the name's length (2 bytes) and the file's size (4 bytes), little-endian,
   then the name's bytes. Returns the bytes of the whole list, written into `list` only
   when `capacity` holds it all (NULL: only counted); -1 when the table cannot be read
   or the device has no reserved area. */
WQX_API int ListZoneFileEntries(DiskInfo* record, uint8_t* list, uint32_t capacity);
/* The file's size in bytes; 0 when it is absent or the table cannot be read. */
WQX_API uint32_t GetZoneFileSize(DiskInfo* record, const char* name, uint32_t name_length);
/* On table bytes: 1 and the whole entry in `entry` (at least 255 bytes) when the name is
   present. */
WQX_API int FindZoneEntry(const uint8_t* table, uint32_t table_length, const char* name, uint32_t name_length,
                          uint8_t* entry);
/* Fills `entry` (name_length + 19 bytes); 0 for a name longer than WQX_ZONE_NAME_MAX.
   An empty file keeps one sector: its last sector is its first. */
WQX_API int BuildZoneEntry(uint8_t* entry, const char* name, uint32_t name_length, uint32_t size, uint32_t first);

/* Copies reserved sectors first..last down to `destination`; when a piece fails, what was
   copied is copied back so the run is whole at its old place (0 either way). */
WQX_API int MoveHiddenSectors(DiskInfo* record, uint32_t first, uint32_t last, uint32_t destination);
/* Closes the gaps between the files of `table` ((last_table - first_table + 1) * 512
   bytes, as read): each file is moved, then its entry rewritten and the table written, one
   file at a time. `table` holds the table as it then stands on the device. 0 when the
   table is corrupt or a command fails. */
WQX_API int CompactZoneTable(DiskInfo* record, uint8_t* table, uint32_t first_table, uint32_t last_table,
                             uint32_t first_data, uint32_t last_data);
/* `size` bytes of the host file into the sectors from `first` (the last one padded with
   zeros), with WM_TASK_PROGRESS 0 to 10 to `window`. */
WQX_API int WriteFileToHidden(DiskInfo* record, const char* host_path, uint32_t size, uint32_t first, WQX_HWND window);

/* By drive letter (the library's identity filters); 0 without a command when no unit of
   the controller has the letter. */
WQX_API int GetZoneFileList(char* destination, uint32_t capacity, char letter);
WQX_API int GetZoneFileListSize(char letter);
WQX_API uint32_t QueryZoneFileSize(const char* name, uint32_t name_length, char letter);
/* `sector_count` sectors of the file from `sector_offset` into `buffer` (whole sectors:
   sector_count * 512 bytes); nothing past the file's last sector. 1 also when the offset
   lies beyond the file. */
WQX_API int ReadZoneFileData(void* buffer, uint32_t sector_offset, uint32_t sector_count, const char* name,
                             char letter);
WQX_API int ReadZoneFileDataEx(void* buffer, uint32_t sector_offset, uint32_t sector_count, const char* name,
                               char letter, uint32_t ignored);

/* On a parameter block (Name, HostPath, Size, Offset, Buffer, Window, DriveLetter and
   the filter copies, as each operation needs). The ...Thread forms are started by the
   caller on a thread of their own: they set Started once they have copied the block,
   post WM_TASK_PROGRESS (0 to 10) and their end message (wParam 0) to Window, or
   WM_TASK_NOT_STARTED when the drive is no unit of the controller; the thread's result
   is theirs. The blocking forms post progress only.
   Add: HostPath stored under Name (Size is set to the file's size), first fit, with one
   compaction when only the gaps together hold it; fails with nothing written when the
   name is present or too long, or nothing fits. The file's sectors are written before
   its entry, so a failed add leaves no entry. An empty file takes one sector. */
WQX_API int AddZoneFileThread(ThreadDataStruct* block);
WQX_API int AddZoneFile(ThreadDataStruct* block);
/* Export: Name into the host file HostPath (created or truncated). */
WQX_API int ExportZoneFileThread(ThreadDataStruct* block);
WQX_API int ExportZoneFile(ThreadDataStruct* block);
/* Delete: removes the entry; the sectors become a gap. */
WQX_API int DeleteZoneFileThread(ThreadDataStruct* block);
WQX_API int DeleteZoneFile(ThreadDataStruct* block);
/* Reads: Name into Buffer, at most Size bytes; and Size sectors from sector Offset of
   the file (whole sectors). A sector the device does not return fails the read. */
WQX_API int ReadZoneFile(ThreadDataStruct* block);
WQX_API int ReadZoneFileSectors(ThreadDataStruct* block);

/* ---------------------------------------------------------------------------------
   The hidden file system: a header in sector 0, a link table from sector 128 (one entry
   per unit of the data area: 0 free, all bits set the end of a chain, else the next
   unit), the data area in units of FileSaveUnit sectors, and a hex area at the end that
   it keeps free. The directory is the chain from unit 0, in 32-byte slots. Names are
   NUL-terminated texts of at most WQX_NAME_LENGTH - 1 bytes, case-sensitive. */
typedef struct FSParameters {
    uint32_t LinkerStart;
    uint32_t PhySize;
    uint32_t LinkWidth;
    uint32_t FileSaveUnit;
    uint32_t LinkerBufSize;
    uint32_t DataAreaSize;
    uint32_t HexAreaSize;
    uint32_t HexAreaStart;
    uint32_t DataStartUnit;
} FSParameters;

/* On a record the caller opened and locked. */
WQX_API uint32_t FSGetCapacity(DiskInfo* record);
/* 1 when sector 0 holds a header whose regions lie inside the reserved area. */
WQX_API int FSGetParameters(DiskInfo* record, FSParameters* parameters);
/* Writes an empty file system with a hex area of `hex_sectors` at the end; 0 with
   nothing written when the data area would not hold a unit. */
WQX_API int FSFormat(DiskInfo* record, uint32_t hex_sectors);
/* The hex area's first and last sectors, (0, 0) when it is empty. */
WQX_API int FSGetHexArea(DiskInfo* record, uint32_t* first, uint32_t* last);
WQX_API int FSGetHexAreaRange(DiskInfo* record, uint32_t* first, uint32_t* last);

/* 1 when the header, the link table and the directory read and hold a sane store (an
   empty directory included); 0 when they cannot be read or are damaged (a chain that
   loops or leaves the data area, a record that runs past its slots). The list below is
   0 bytes for both, which this tells apart. */
WQX_API int FSDirectoryReadable(DiskInfo* record);
/* The list into `buffer` (NULL: only its size; a limit of 0: the directory's size) and
   the size of the first file with `name` (0 when there is none), as by letter below. */
WQX_API int FSListFiles(DiskInfo* record, char* buffer, uint32_t limit);
/* The directory's files in slot order, as ListZoneFileEntries lists the zone's; -1
   when the directory cannot be read. */
WQX_API int FSListFileEntries(DiskInfo* record, uint8_t* list, uint32_t capacity);
WQX_API uint32_t FSGetFileSize(DiskInfo* record, const char* name);

/* ---- Below the file operations: unit chains, directory records, counted numbers. ----
   Functions that take parameters refuse (0, nothing sent) parameters whose regions do
   not lie inside the record's reserved area; units outside the data area are refused
   before anything is written. */

/* A run list: stretches of consecutive units, the first node the caller's own, the
   others allocated by the library and released by FSFreeRuns. An empty list has
   StartUnit -1. For a directory, StartOffset and EndOffset (inclusive) tell where the
   run's bytes lie in the directory buffer, and Dirty that they changed. */
typedef struct FSRun {
    int32_t StartUnit;
    uint32_t UnitCount;
    int32_t Dirty;
    uint32_t StartOffset;
    uint32_t EndOffset;
    struct FSRun* Next;
} FSRun;

/* Releases every node but the first and empties the list. */
WQX_API void FSFreeRuns(FSRun* runs);
/* The sectors of the list's units. */
WQX_API uint32_t FSRunSectors(const FSRun* runs, uint32_t unit_sectors);
/* Counted numbers: a length byte and as many value bytes, most significant first, in a
   512-byte header sector. A value that would run past the sector is not written; a
   malformed one reads as 0. */
WQX_API uint32_t FSCountBytes(uint32_t value);
WQX_API void FSPutCountedValue(uint8_t* header, uint32_t value, uint32_t offset);
WQX_API uint32_t FSGetCountedValue(const uint8_t* header, uint32_t offset);
/* Bytes of the record of a name of `name_length` bytes: 32, and 32 more for each
   further 20 bytes past the first 13. */
WQX_API uint32_t FSRecordSize(uint32_t name_length);
/* Fills FSRecordSize(strlen(name)) bytes at `record`: kind 0 starts it with 0x40, 1
   with 0x80. Returns the bytes written; 0 for a name longer than WQX_NAME_LENGTH - 1. */
WQX_API uint32_t FSBuildRecord(uint8_t* record, uint32_t size, const char* name, uint32_t first_unit, int kind);

/* On a record the caller opened and locked. */
/* The runs of the chain from `first`; 1 when it ends with the end mark (0 for a free
   entry, a value outside the data area, or a chain that loops). */
WQX_API int FSReadChain(DiskInfo* record, uint32_t first, FSRun* runs, const FSParameters* parameters);
/* Adds the lowest free units for `bytes` (at least one unit) to the list, emptied first
   unless `append`; from the first file unit when `from_data_start`. Units already in
   the list and *skip (when given and not -1) are left out; *skip then holds the last
   unit taken. 1 when all were found; nothing is written. */
WQX_API int FSAllocUnits(DiskInfo* record, uint32_t bytes, FSRun* runs, const FSParameters* parameters, int append,
                         int32_t* skip, int from_data_start);
/* Links the list's units into one chain ending with the end mark, or frees them. */
WQX_API int FSWriteChain(DiskInfo* record, const FSRun* runs, const FSParameters* parameters, int free_units);
/* Writes zeros over the unit's sectors. */
WQX_API int FSClearUnit(DiskInfo* record, uint32_t unit, const FSParameters* parameters);
/* Copies `size` record bytes in at `offset` of `sector` (the record may run into the
   next sector) and writes the sectors back. */
WQX_API int FSWriteRecord(DiskInfo* record, uint32_t sector, uint32_t offset, const uint8_t* bytes, uint32_t size);
/* `count` bytes of the file whose chain the list holds, from byte `offset`, into
   `destination`; pieces outside the range are not read. */
WQX_API int FSReadFileToMemory(DiskInfo* record, void* destination, uint32_t offset, uint32_t count, const FSRun* runs,
                               const FSParameters* parameters);
/* The directory, read run by run into `directory` (FSRunSectors(runs) x 512 bytes),
   each run told where its bytes lie there and made clean: the first unit of the first
   file named `name`, its record's offset in the buffer and (when asked) its size; -1
   when it is absent or the directory cannot be read or holds a damaged record. */
WQX_API int32_t FSFindRecord(DiskInfo* record, const char* name, FSRun* runs, const FSParameters* parameters,
                             uint8_t* directory, uint32_t* offset, uint32_t* size);
/* A stretch of free slots of `need` bytes inside one directory run (the runs read from
   unit 0 first unless `chain_given`): 0 with its sector and byte offset when found;
   else non-zero and *state 1 when the free slots together would hold it, 0 when not,
   255 when the directory cannot be read. */
WQX_API int FSFindRecordSpace(DiskInfo* record, uint32_t need, const FSParameters* parameters, uint32_t* state,
                              uint32_t* sector, uint32_t* offset, FSRun* runs, int chain_given);
/* Zeroes the record at `offset` of a directory buffer FSFindRecord filled and marks
   dirty the runs its bytes lie in; non-zero when a run was marked (0 for an offset that
   holds no record inside the buffer). */
WQX_API int FSClearRecord(FSRun* runs, uint8_t* directory, uint32_t offset);
/* Writes back the dirty runs of the buffer; 1 when every write succeeded. */
WQX_API int FSWriteDirtyRuns(DiskInfo* record, FSRun* runs, const FSParameters* parameters, const uint8_t* directory);
/* The host file into the units of the list (the last piece padded with zeros), with
   WM_TASK_PROGRESS to `window`; 1 when the whole file went in. The list must hold it. */
WQX_API int FSWriteFileData(DiskInfo* record, const FSRun* runs, const FSParameters* parameters, const char* host_path,
                            WQX_HWND window);
/* `size` bytes of the file whose chain the list holds into the host file (created or
   truncated), with WM_TASK_PROGRESS to `window`; 0 when the chain does not hold them. */
WQX_API int FSReadFileToHost(DiskInfo* record, const char* host_path, uint32_t size, const FSRun* runs,
                             const FSParameters* parameters, WQX_HWND window);
/* Deletes block->Name: its record is cleared, then its units freed; 0 when it is
   absent, or when its chain is broken or shares a unit with the directory or another
   file (a damaged store: nothing is freed). */
WQX_API int FSDeleteFile(ThreadDataStruct* block, DiskInfo* record);

/* A worker's own copy of the caller's block; the source's Started flag is set once it
   is complete, and the source is not touched again. 1. FSFreeDataStruct clears it. */
WQX_API int FSCopyDataStruct(ThreadDataStruct* source, ThreadDataStruct* copy);
WQX_API void FSFreeDataStruct(ThreadDataStruct* copy);

/* By drive letter; 0 when no unit of the controller has the letter. */
WQX_API int FSFormatDisk(uint32_t hex_sectors, char letter);
WQX_API int FSFormatDiskEx(uint32_t hex_sectors, char letter);
WQX_API int FSFormatDiskDefault(char letter);

/* sync non-zero: the operation on the caller's thread, with progress and end messages
   when `window` names one. sync 0: starts it on a worker thread and returns 1 once the
   worker holds its copy of the arguments (0 when no thread could be started); the
   outcome arrives as messages: WM_TASK_PROGRESS 0 to 10, then the end message with
   wParam pointing at the file's name (a library-wide buffer the next end message
   overwrites), or WM_TASK_NOT_STARTED. A window of 0 or all bits set is none.
   Write: stores the host file under `name`; an existing file of that name is replaced
   only once the new one is written. Read: the file into a host file. Delete. */
WQX_API int FSWriteDataToHidden(const char* host_path, const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSWriteDataToHiddenEx(const char* host_path, const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSWriteDataToHiddenSync(const char* host_path, const char* name, char letter);
WQX_API int FSReadDataFromHidden(const char* host_path, const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSReadDataFromHiddenEx(const char* host_path, const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSReadDataFromHiddenSync(const char* host_path, const char* name, char letter);
WQX_API int FSDeleteDataFromHidden(const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSDeleteDataFromHiddenEx(const char* name, int sync, char letter, WQX_HWND window);
WQX_API int FSDeleteDataFromHiddenSync(const char* name, char letter);
/* `count` bytes of the file from byte `offset` into `buffer`; a range past the end of
   the file ends with what the file holds. */
WQX_API int FSReadHiddenData(void* buffer, uint32_t offset, uint32_t count, const char* name, char letter);
WQX_API int FSReadHiddenFile(char letter, const char* name, void* buffer, uint32_t count);
/* The list: for each file its name, TAB, its size in decimal and one separator byte the
   list does not write (the caller's zero-filled buffer makes it NUL). Returns the bytes
   of the whole list, 0 on failure; an item is written only when it fits in `limit`. */
WQX_API int FSGetFileListSize(char letter);
WQX_API int FSGetFileListSizeEx(char letter);
WQX_API int FSGetFileList(char* buffer, uint32_t limit, char letter);
WQX_API int FSGetFileListEx(char* buffer, uint32_t limit, char letter);
/* The size of the named file; 0 when there is none. */
WQX_API uint32_t FSQueryFileSize(char letter, const char* name);

/* The workers and blocking bodies on a parameter block (Name, HostPath, Size, Offset,
   Buffer, Window, DriveLetter, filter copies); each sets Started once it has copied the
   block. */
WQX_API int FSWriteDataToHiddenThread(ThreadDataStruct* block);
WQX_API int FSReadDataFromHiddenThread(ThreadDataStruct* block);
WQX_API int FSDeleteDataFromHiddenThread(ThreadDataStruct* block);
WQX_API int FSReadDataToBuffer(ThreadDataStruct* block);

#ifdef __cplusplus
}
#endif

#endif
