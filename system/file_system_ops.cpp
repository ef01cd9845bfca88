// The file-system elements: files and directories, attributes and times of the data
// files' names, the current directory, the volume, the disk and the file list.
#include "system/file_system_ops.h"

#include "engine/bindings.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "system/data_files.h"
#include "system/file_attributes.h"
#include "system/file_system.h"
#include "values/text/text.h"

namespace {

Text TextOperand() {
    Text t;
    RunNextText(&t);
    return t;
}

// ---- files and directories ----

void CreateFileCmd(const ExecItem*) {  // file_create: creates or empties a file
    CreateFileNamed(TextOperand());
}
uint8_t CreateFileBool(const ExecItem*) {  // file_create: and whether it worked
    return CreateFileNamed(TextOperand()) ? 1 : 0;
}
void CreateDirectoryCmd(const ExecItem*) {  // dir_create: a directory with its parents
    CreateDirectoryNamed(TextOperand());
}
uint8_t CreateDirectoryBool(const ExecItem*) {  // dir_create: and whether it worked
    return CreateDirectoryNamed(TextOperand()) ? 1 : 0;
}
void DeleteCmd(const ExecItem*) {  // file_delete: a file or an empty directory
    DeleteNamed(TextOperand());
}
uint8_t DeleteBool(const ExecItem*) {  // file_delete: and whether it worked
    return DeleteNamed(TextOperand()) ? 1 : 0;
}
uint8_t Exists(const ExecItem*) {  // file_exists: a drive, file or directory, wildcards too
    return FileExists(TextOperand()) ? 1 : 0;
}
void SetCurrentDirectory(const ExecItem*) {  // dir_current: changes the current directory
    SetCurrentDirectoryNamed(TextOperand());
}
void CurrentDirectoryText(const ExecItem*, Text* result) {  // dir_current: the directory
    *result = CurrentDirectory();
}
void SetLabel(const ExecItem*) {  // volume_label: relabels the current volume
    SetVolumeLabel(TextOperand());
}
void LabelText(const ExecItem*, Text* result) {  // volume_label: label of the current volume
    *result = VolumeLabel();
}

// ---- attributes: `a` is the attribute's mask ----

void ChangeAttribute(const ExecItem* self) {  // sets or clears it on the write file
    uint32_t mask = uint32_t(self->a);
    CloseFiles();
    bool set = RunNextBool() != 0;
    ChangeWriteFileAttribute(mask, set);
}
uint8_t TestAttribute(const ExecItem* self) {  // whether the read file has it
    return TestReadFileAttribute(uint32_t(self->a)) ? 1 : 0;
}

// ---- times: `a` is the element ----

long double FileTime(const ExecItem* self) {  // that time of the read file
    return ReadFileTime(FileTimeKind(self->a));
}
void SetFileTime(const ExecItem* self) {  // sets that time of the write file
    CloseFiles();
    int64_t utc = FetchUtcFileTime();
    SetWriteFileTime(FileTimeKind(self->a), utc);
}

// ---- the disk and the file list ----

long double DiskSizeNum(const ExecItem*) {  // disk_size
    return DiskSize();
}
long double DiskFreeNum(const ExecItem*) {  // disk_free
    return DiskFree();
}
long double DiskSerialNum(const ExecItem*) {  // disk_serial
    return DiskSerial();
}
long double DiskTypeNum(const ExecItem*) {  // disk_type
    return DiskType();
}
void ListFiles(const ExecItem*, Text* result) {  // file_list: names matching the patterns
    *result = FileList(TextOperand());
}
void ListAllFiles(const ExecItem*, Text* result) {  // file_list without a pattern
    *result = FileList(Text());
}

using enum Context;

// The file-system elements, one line each: element, context, handler (and its data word).
constexpr ElementBinding kFileSystemBindings[] = {
    Bind(439, Cmd, CreateFileCmd),         // file_create: create or empty a file
    Bind(439, Bool, CreateFileBool),       // file_create: and whether it worked
    Bind(440, Cmd, CreateDirectoryCmd),    // dir_create: a directory and its parents
    Bind(440, Bool, CreateDirectoryBool),  // dir_create: and whether it worked
    Bind(441, Cmd, DeleteCmd),             // file_delete: a file or empty directory
    Bind(441, Bool, DeleteBool),           // file_delete: and whether it worked
    Bind(442, Bool, Exists),               // file_exists: something of that name exists
    Bind(443, Cmd, SetCurrentDirectory),   // dir_current: change the current directory
    Bind(443, Txt, CurrentDirectoryText),  // dir_current: the current directory
    Bind(446, Cmd, SetLabel),              // volume_label: relabel the current volume
    Bind(446, Txt, LabelText),             // volume_label: label of the current volume
    Bind(454, Cmd, ChangeAttribute, 1),    // file_readonly: set or clear on the write file
    Bind(455, Cmd, ChangeAttribute, 2),    // file_hidden: set or clear on the write file
    Bind(456, Cmd, ChangeAttribute, 4),    // file_system: set or clear on the write file
    Bind(458, Cmd, ChangeAttribute, 32),   // file_archive: set or clear on the write file
    Bind(454, Bool, TestAttribute, 1),     // file_readonly: the read file is read-only
    Bind(455, Bool, TestAttribute, 2),     // file_hidden: the read file is hidden
    Bind(456, Bool, TestAttribute, 4),     // file_system: the read file is a system file
    Bind(457, Bool, TestAttribute, 16),    // file_directory: the read name is a directory
    Bind(458, Bool, TestAttribute, 32),    // file_archive: the read file's archive bit
    Bind(459, Bool, TestAttribute, 256),   // file_temporary: the read file is temporary
    Bind(460, Bool, TestAttribute, 2048),  // file_compressed: the read file is compressed
    Bind(461, Bool, TestAttribute, 4096),  // file_offline: the read file is offline
    Bind(462, Num, FileTime, 462),         // file_created: creation time of the read file
    Bind(463, Num, FileTime, 463),         // file_accessed: last access of the read file
    Bind(464, Num, FileTime, 464),         // file_modified: last write of the read file
    Bind(462, Cmd, SetFileTime, 462),      // file_created: set it on the write file
    Bind(463, Cmd, SetFileTime, 463),      // file_accessed: set it on the write file
    Bind(464, Cmd, SetFileTime, 464),      // file_modified: set it on the write file
    Bind(444, Num, DiskSizeNum),           // disk_size: bytes of the current disk
    Bind(445, Num, DiskFreeNum),           // disk_free: free bytes of the current disk
    Bind(447, Num, DiskSerialNum),         // disk_serial: the volume's serial number
    Bind(511, Num, DiskTypeNum),           // disk_type: the drive type code
    BindWithout(642, Txt, ListFiles, ListAllFiles),  // file_list: names matching patterns
};

}  // namespace

void RegisterFileSystemBindings() {
    RegisterBindings(kFileSystemBindings);
}
