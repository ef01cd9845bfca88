// Icons and pictures in the data files. Loading hands the reader the file's bytes from the
// read position; a file that breaks its format's rules leaves the read position where it was,
// sets the error flag and gives the empty value (the streams do the first two). Saving writes
// the whole file form at the write position.
#include "graphics/image_file_bindings.h"

#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/exec.h"
#include "graphics/file_bytes.h"
#include "graphics/icon_file.h"
#include "graphics/picture_file.h"
#include "startup/base/memory.h"
#include "system/data_stream.h"

static_assert(kFileFormInvalid == kReadFailed);

namespace {

void IconFileRead(const ExecItem*, void* result) {  // icon_file: an icon read from the file
    StoreReference<Icon>(result, EmptyIcon);
    ReadFromDataFile(ReadIconFileInto, result);
}

void IconFileWrite(const ExecItem*) {  // icon_file: an icon saved as a 2238-byte icon file
    StoredValue<Icon> icon;
    RunNextStore(icon.Place());
    uint8_t bytes[kIconFileBytes];
    WriteIconFile(icon.value, bytes);
    AppendToDataFile(bytes, kIconFileBytes);
}

void PictureFileRead(const ExecItem*, void* result) {  // picture_file: a bitmap or video frame
    StoreReference<Picture>(result, EmptyPicture);
    ReadFromDataFile(ReadPictureFileInto, result);
}

void PictureFileWrite(const ExecItem*) {  // picture_file: a picture saved as an RLE bitmap
    StoredValue<Picture> picture;
    RunNextStore(picture.Place());
    int64_t n = 0;
    uint8_t* bytes = WritePictureFile(picture.value, &n);
    AppendToDataFile(bytes, n);
    Free(bytes);
}

// Icons and pictures in the data files, one line each: element, context, handler.
constexpr ElementBinding kImageFileBindings[] = {
    Bind(477, Context::Icon, IconFileRead),     // icon_file: icon read at the read position
    Bind(477, Context::Cmd, IconFileWrite),     // icon_file: icon saved at the write position
    Bind(478, Context::Pic, PictureFileRead),   // picture_file: picture read at the read position
    Bind(478, Context::Cmd, PictureFileWrite),  // picture_file: picture saved at the write position
};

}  // namespace

void RegisterImageFileBindings() {
    RegisterBindings(kImageFileBindings);
}
