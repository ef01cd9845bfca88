// Windows file attributes on Linux. Read-only is the owner's write permission; directory is
// the file type; hidden, system and archive are kept in the extended attribute
// "user.DOSATTRIB" as a hexadecimal text ("0x22"), the form file servers use; a name that
// begins with "." also reads as hidden; compressed is the file system's own flag. A file
// without the record reads as a Windows file that was written since its last backup
// (archive set), a directory without one as plain.
#pragma once

#include <cstdint>

inline constexpr uint32_t kAttributeReadOnly = 1;
inline constexpr uint32_t kAttributeHidden = 2;
inline constexpr uint32_t kAttributeSystem = 4;
inline constexpr uint32_t kAttributeDirectory = 16;
inline constexpr uint32_t kAttributeArchive = 32;
inline constexpr uint32_t kAttributeNormal = 128;  // reported when no other bit is set
inline constexpr uint32_t kAttributeTemporary = 256;
inline constexpr uint32_t kAttributeCompressed = 2048;
inline constexpr uint32_t kAttributeOffline = 4096;
// The bits the extended attribute keeps.
inline constexpr uint32_t kRecordedAttributes =
    kAttributeHidden | kAttributeSystem | kAttributeArchive;

inline constexpr const char kAttributeRecordName[] = "user.DOSATTRIB";

// The attributes of the file or directory at a Linux path; false when it does not exist.
bool ReadAttributes(const char* path, uint32_t* attributes);
// Sets them: the read-only bit on the permissions, the recorded bits in the extended
// attribute (written only when they change, so a file system without extended attributes
// still takes the read-only bit). False when a change fails.
bool WriteAttributes(const char* path, uint32_t attributes);
// Copies the attribute record from one open file to another (nothing when there is none).
void CopyAttributeRecord(int from_fd, int to_fd);
