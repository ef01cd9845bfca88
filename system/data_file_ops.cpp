// The data-file elements: names, positions, the error flag, field length, size, copy and
// move, and numbers and texts in their file forms.
#include "system/data_file_ops.h"

#include "engine/bindings.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "system/data_files.h"
#include "values/text/text.h"

namespace {

// ---- commands ----

void SetReadName(const ExecItem*) {  // file_read: a new read file, from its start
    Text name;
    RunNextText(&name);
    CloseFiles();
    DataFiles.read_position = 0;
    DataFiles.read_name = name;  // not trimmed
}
void SetWriteName(const ExecItem*) {  // file_write: a new write file, from its start
    Text name;
    RunNextText(&name);
    CloseFiles();
    DataFiles.write_position = 0;
    DataFiles.write_name = name;
}
void SetReadPosition(const ExecItem*) {  // file_read_pos: read position, never below 0
    int32_t p = FetchInt();
    DataFiles.read_position = p < 0 ? 0 : p;
}
void SetWritePosition(const ExecItem*) {  // file_write_pos: write position, never below 0
    int32_t p = FetchInt();
    DataFiles.write_position = p < 0 ? 0 : p;
}
void SetFileError(const ExecItem*) {  // file_error: the flag takes the operand's byte
    FileError = RunNextBool();
}
void SetFieldLength(const ExecItem*) {  // file_field: field length, never below 1
    int32_t n = FetchInt();
    FieldLength = n < 1 ? 1 : n;
}
void SetFileSize(const ExecItem*) {  // file_size: cuts or extends the write file
    SetWriteFileSize(FetchInt());
}
void CopyFileCmd(const ExecItem*) {  // file_copy: read file to the write name
    CopyOrMoveFile(false);
}
void MoveFileCmd(const ExecItem*) {  // file_move: read file to the write name
    CopyOrMoveFile(true);
}
void WriteNumber(const ExecItem* self) {  // file_int8 … file_double: `a` is the element
    WriteFileNumber(self->a, RunNextNum());
}
void WriteZeroText(const ExecItem*) {  // file_text0: the text and a zero byte
    Text t;
    RunNextText(&t);
    WriteTextZero(t);
}
void WriteLine(const ExecItem*) {  // file_line: the text and 13, 10
    Text t;
    RunNextText(&t);
    WriteTextLine(t);
}
void WriteField(const ExecItem*) {  // file_field_text: exactly FieldLength bytes
    Text t;
    RunNextText(&t);
    WriteTextField(t);
}

// ---- functions ----

void ReadName(const ExecItem*, Text* result) {  // file_read: the read name
    *result = DataFiles.read_name;
}
void WriteName(const ExecItem*, Text* result) {  // file_write: the write name
    *result = DataFiles.write_name;
}
long double ReadPosition(const ExecItem*) {  // file_read_pos
    return DataFiles.read_position;
}
long double WritePosition(const ExecItem*) {  // file_write_pos
    return DataFiles.write_position;
}
long double FileSize(const ExecItem*) {  // file_size: size of the read file
    return (long double)ReadFileSize();
}
long double FieldLengthNow(const ExecItem*) {  // file_field
    return FieldLength;
}
long double ReadNumber(const ExecItem* self) {  // file_int8 … file_double: `a` is the element
    return ReadFileNumber(self->a);
}
void ReadZeroText(const ExecItem*, Text* result) {  // file_text0
    ReadTextZero(result);
}
void ReadLine(const ExecItem*, Text* result) {  // file_line
    ReadTextLine(result);
}
void ReadField(const ExecItem*, Text* result) {  // file_field_text
    ReadTextField(result);
}
uint8_t CopyFileBool(const ExecItem*) {  // file_copy: copies, and says whether it did
    return CopyOrMoveFile(false) ? 1 : 0;
}
uint8_t MoveFileBool(const ExecItem*) {  // file_move: moves, and says whether it did
    return CopyOrMoveFile(true) ? 1 : 0;
}
uint8_t FileErrorNow(const ExecItem*) {  // file_error
    return FileError;
}

using enum Context;

// The data-file elements, one line each: element, context, handler (and its data word).
constexpr ElementBinding kDataFileBindings[] = {
    Bind(448, Cmd, SetReadName),       // file_read: new read file, position 0
    Bind(449, Cmd, SetWriteName),      // file_write: new write file, position 0
    Bind(448, Txt, ReadName),          // file_read: the read name
    Bind(449, Txt, WriteName),         // file_write: the write name
    Bind(481, Cmd, SetReadPosition),   // file_read_pos: set the read position
    Bind(482, Cmd, SetWritePosition),  // file_write_pos: set the write position
    Bind(481, Num, ReadPosition),      // file_read_pos: the read position
    Bind(482, Num, WritePosition),     // file_write_pos: the write position
    Bind(509, Cmd, SetFileError),      // file_error: set or clear the error flag
    Bind(509, Bool, FileErrorNow),     // file_error: the error flag
    Bind(510, Cmd, SetFieldLength),    // file_field: set the field length
    Bind(510, Num, FieldLengthNow),    // file_field: the field length
    Bind(508, Cmd, SetFileSize),       // file_size: cut or extend the write file
    Bind(508, Num, FileSize),          // file_size: size of the read file
    Bind(450, Cmd, CopyFileCmd),       // file_copy: copy the read file to the write name
    Bind(451, Cmd, MoveFileCmd),       // file_move: move the read file to the write name
    Bind(450, Bool, CopyFileBool),     // file_copy: copy, and whether it worked
    Bind(451, Bool, MoveFileBool),     // file_move: move, and whether it worked
    Bind(466, Cmd, WriteNumber, 466),  // file_int8: write 1 byte signed
    Bind(467, Cmd, WriteNumber, 467),  // file_uint8: write 1 byte unsigned
    Bind(468, Cmd, WriteNumber, 468),  // file_int16: write 2 bytes signed
    Bind(469, Cmd, WriteNumber, 469),  // file_uint16: write 2 bytes unsigned
    Bind(514, Cmd, WriteNumber, 514),  // file_int24: write 3 bytes signed
    Bind(515, Cmd, WriteNumber, 515),  // file_uint24: write 3 bytes unsigned
    Bind(470, Cmd, WriteNumber, 470),  // file_int32: write 4 bytes signed
    Bind(471, Cmd, WriteNumber, 471),  // file_uint32: write 4 bytes unsigned
    Bind(472, Cmd, WriteNumber, 472),  // file_float: write an IEEE single
    Bind(473, Cmd, WriteNumber, 473),  // file_double: write an IEEE double
    Bind(466, Num, ReadNumber, 466),   // file_int8: read 1 byte signed
    Bind(467, Num, ReadNumber, 467),   // file_uint8: read 1 byte unsigned
    Bind(468, Num, ReadNumber, 468),   // file_int16: read 2 bytes signed
    Bind(469, Num, ReadNumber, 469),   // file_uint16: read 2 bytes unsigned
    Bind(514, Num, ReadNumber, 514),   // file_int24: read 3 bytes signed
    Bind(515, Num, ReadNumber, 515),   // file_uint24: read 3 bytes unsigned
    Bind(470, Num, ReadNumber, 470),   // file_int32: read 4 bytes signed
    Bind(471, Num, ReadNumber, 471),   // file_uint32: read 4 bytes unsigned
    Bind(472, Num, ReadNumber, 472),   // file_float: read an IEEE single
    Bind(473, Num, ReadNumber, 473),   // file_double: read an IEEE double
    Bind(474, Cmd, WriteZeroText),     // file_text0: write the text and a zero byte
    Bind(475, Cmd, WriteLine),         // file_line: write the text and a line break
    Bind(476, Cmd, WriteField),        // file_field_text: write a fixed-length field
    Bind(474, Txt, ReadZeroText),      // file_text0: read up to a zero byte
    Bind(475, Txt, ReadLine),          // file_line: read a line
    Bind(476, Txt, ReadField),         // file_field_text: read a fixed-length field
};

}  // namespace

void RegisterDataFileBindings() {
    RegisterBindings(kDataFileBindings);
}
