// The CD drive through the Linux CD-ROM ioctls. The drive reports a position only while it
// plays or pauses; where it was stopped or sent to without playing is kept here, as the
// position it would start from.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>  // CDSL_CURRENT

#include "platform/cd_drive.h"

namespace {

constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kLeadInFrames = 150;  // an address of 0 lies two seconds into the disc

const char* DevicePath = nullptr;
// -1 while closed. ReadToc tests it, so the functions that begin with a table of contents need no
// test of their own.
int Fd = -1;
int32_t ParkedFrames = -1;  // -1: the start of the first track

struct Toc {
    int32_t first;  // the disc's number of its first track
    int32_t count;
    // Track t, counted from 1, runs from start_frames[t - 1] to start_frames[t]; 99 tracks and the
    // disc's end fill the 100 entries.
    int32_t start_frames[100];  // per track, and the end of the disc after the last
};

// Adding 37, half of 75, rounds to the nearest millisecond: 1 frame gives 1037 / 75 = 13 ms, 150
// frames give 2000. The 64-bit product cannot overflow for a disc's frame counts.
int32_t MsOfFrames(int64_t frames) {
    return int32_t((frames * 1000 + 37) / kFramesPerSecond);
}
// Cuts down to a whole frame: 2020 ms gives 151500 / 1000 = 151. Negative times become 0, which
// PlayFrames and ParkAt then raise to the first track's start.
int32_t FramesOfMs(int64_t ms) {
    return int32_t(std::max<int64_t>(ms, 0) * kFramesPerSecond / 1000);
}
int32_t FramesOfMsf(int32_t minutes, int32_t seconds, int32_t frames) {
    return (minutes * 60 + seconds) * kFramesPerSecond + frames;
}

bool ReadEntry(int32_t track, int32_t* frames) {
    cdrom_tocentry entry{};
    entry.cdte_track = uint8_t(track);
    entry.cdte_format = CDROM_LBA;
    // The drive's block addresses leave the lead-in out, while the subchannel's absolute times
    // include it; adding 150 puts both on one scale.
    if (ioctl(Fd, CDROMREADTOCENTRY, &entry) < 0) return false;
    *frames = entry.cdte_addr.lba + kLeadInFrames;
    return true;
}

// Read afresh for each request, so no table outlives a change of disc.
bool ReadToc(Toc* toc) {
    if (Fd < 0) return false;
    cdrom_tochdr header{};
    if (ioctl(Fd, CDROMREADTOCHDR, &header) < 0) return false;
    toc->first = header.cdth_trk0;
    toc->count = header.cdth_trk1 - header.cdth_trk0 + 1;
    // Checked before the loop, as a larger count would write past start_frames.
    if (toc->count < 1 || toc->count > 99) return false;
    for (int32_t k = 0; k < toc->count; ++k) {
        if (!ReadEntry(toc->first + k, &toc->start_frames[k])) return false;
    }
    return ReadEntry(CDROM_LEADOUT, &toc->start_frames[toc->count]);
}

// The subchannel: what the drive plays now and where (false when it cannot say).
bool ReadSubchannel(cdrom_subchnl* sub) {
    *sub = {};
    // Selects the minute, second and frame member of the address union, the one CurrentFrames
    // reads.
    sub->cdsc_format = CDROM_MSF;
    return ioctl(Fd, CDROMSUBCHNL, sub) >= 0;
}
bool IsPlayingOrPaused(const cdrom_subchnl& sub) {
    return sub.cdsc_audiostatus == CDROM_AUDIO_PLAY || sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED;
}

// The absolute position in frames: the drive's while it plays or pauses, else the parked one.
bool CurrentFrames(const Toc& toc, int32_t* frames) {
    cdrom_subchnl sub;
    // A failed subchannel read is no error here: the parked position answers instead.
    if (ReadSubchannel(&sub) && IsPlayingOrPaused(sub)) {
        *frames = FramesOfMsf(sub.cdsc_absaddr.msf.minute, sub.cdsc_absaddr.msf.second,
                              sub.cdsc_absaddr.msf.frame);
        return true;
    }
    *frames = ParkedFrames >= 0 ? ParkedFrames : toc.start_frames[0];
    return true;
}

// A TMSF position (track numbered from 1) as absolute frames; false for a track not on disc.
bool FramesOfTmsf(const Toc& toc, uint32_t tmsf, int32_t* frames) {
    int32_t track = int32_t(tmsf & 0xFF);
    // The track is a position in the table, not the disc's own number, and the time within it may
    // run past the track's end. Track 2 at 0:01:30 is start_frames[1] + 105.
    if (track < 1 || track > toc.count) return false;
    int32_t within = FramesOfMsf(int32_t(tmsf >> 8 & 0xFF), int32_t(tmsf >> 16 & 0xFF),
                                 int32_t(tmsf >> 24 & 0xFF));
    *frames = toc.start_frames[track - 1] + within;
    return true;
}

bool PlayFrames(const Toc& toc, int32_t from) {
    int32_t end = toc.start_frames[toc.count];
    // The start stays at least one frame before the disc's end, so the range sent to the drive is
    // never empty.
    from = std::clamp(from, toc.start_frames[0], end - 1);
    cdrom_msf msf{};
    // Splits frames into minutes, seconds and frames: 10000 is 2 minutes (9000), 13 seconds (975)
    // and 25 frames.
    msf.cdmsf_min0 = uint8_t(from / (60 * kFramesPerSecond));
    msf.cdmsf_sec0 = uint8_t(from / kFramesPerSecond % 60);
    msf.cdmsf_frame0 = uint8_t(from % kFramesPerSecond);
    msf.cdmsf_min1 = uint8_t(end / (60 * kFramesPerSecond));
    msf.cdmsf_sec1 = uint8_t(end / kFramesPerSecond % 60);
    msf.cdmsf_frame1 = uint8_t(end % kFramesPerSecond);
    if (ioctl(Fd, CDROMPLAYMSF, &msf) < 0) return false;
    // Set only once the drive has accepted the play; when it no longer reports a position, this
    // start is what CurrentFrames gives.
    ParkedFrames = from;
    return true;
}

bool ParkAt(const Toc& toc, int32_t frames) {
    cdrom_subchnl sub;
    // A drive still playing or paused would report its own position and hide the parked one, so it
    // is stopped first; if that fails, the parked position stays as it was.
    if (ReadSubchannel(&sub) && IsPlayingOrPaused(sub) && ioctl(Fd, CDROMSTOP) < 0) return false;
    ParkedFrames = std::clamp(frames, toc.start_frames[0], toc.start_frames[toc.count]);
    return true;
}

// A device file that is a CD drive, opened without waiting for a disc.
bool OpenPath(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Tells a CD drive from another file or device that merely opens.
    if (ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    ParkedFrames = -1;
    return true;
}

bool Open() {
    // Opening again keeps the descriptor and the parked position.
    if (Fd >= 0) return true;
    if (DevicePath != nullptr) return OpenPath(DevicePath);
    return OpenPath("/dev/cdrom") || OpenPath("/dev/sr0");
}

void Close() {
    if (Fd >= 0) ::close(Fd);
    // Later requests then answer false, and a second close does nothing. No stop is sent to the
    // drive.
    Fd = -1;
}

bool Mode(CdMode* mode) {
    if (Fd < 0) return false;
    int status = ioctl(Fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (status < 0) return false;
    switch (status) {
        case CDS_TRAY_OPEN:
            *mode = CdMode::kOpen;
            return true;
        case CDS_NO_DISC:
        case CDS_DRIVE_NOT_READY:
            *mode = CdMode::kNotReady;
            return true;
        // A disc in place, or a drive that gives no information, leaves the answer to the
        // subchannel.
        default:
            break;
    }
    cdrom_subchnl sub;
    if (!ReadSubchannel(&sub)) {
        *mode = CdMode::kStopped;
    } else if (sub.cdsc_audiostatus == CDROM_AUDIO_PLAY) {
        *mode = CdMode::kPlaying;
    } else if (sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED) {
        *mode = CdMode::kPaused;
    } else {
        *mode = CdMode::kStopped;
    }
    return true;
}

bool PositionMs(int32_t* ms) {
    Toc toc;
    int32_t frames;
    if (!ReadToc(&toc) || !CurrentFrames(toc, &frames)) return false;
    *ms = MsOfFrames(frames);
    return true;
}

bool PositionTmsf(uint32_t* tmsf) {
    Toc toc;
    int32_t frames;
    if (!ReadToc(&toc) || !CurrentFrames(toc, &frames)) return false;
    int32_t track = 1;
    while (track < toc.count && frames >= toc.start_frames[track]) ++track;
    // With starts 150, 10000 and 20000, position 12000 is in track 2, 2000 frames in: 26 seconds
    // and 50 frames. A position before the first track counts as its start.
    int32_t within = std::max(frames - toc.start_frames[track - 1], 0);
    *tmsf = PackTmsf(uint32_t(track), uint32_t(within / (60 * kFramesPerSecond)),
                     uint32_t(within / kFramesPerSecond % 60), uint32_t(within % kFramesPerSecond));
    return true;
}

bool MediaStartMs(int32_t* ms) {
    Toc toc;
    if (!ReadToc(&toc)) return false;
    *ms = MsOfFrames(toc.start_frames[0]);
    return true;
}

bool MediaLengthMs(int32_t* ms) {
    Toc toc;
    if (!ReadToc(&toc)) return false;
    *ms = MsOfFrames(toc.start_frames[toc.count] - toc.start_frames[0]);
    return true;
}

bool TrackCount(int32_t* count) {
    Toc toc;
    if (!ReadToc(&toc)) return false;
    *count = toc.count;
    return true;
}

bool TrackLengthMs(int32_t track, int32_t* ms) {
    Toc toc;
    if (!ReadToc(&toc) || track < 1 || track > toc.count) return false;
    *ms = MsOfFrames(toc.start_frames[track] - toc.start_frames[track - 1]);
    return true;
}

bool PlayFromMs(int32_t ms) {
    Toc toc;
    return ReadToc(&toc) && PlayFrames(toc, FramesOfMs(ms));
}

bool PlayFromTmsf(uint32_t tmsf) {
    Toc toc;
    int32_t frames;
    // The order matters: the table must be read before the track is looked up, and frames is set
    // only when that succeeds.
    return ReadToc(&toc) && FramesOfTmsf(toc, tmsf, &frames) && PlayFrames(toc, frames);
}

bool SeekMs(int32_t ms) {
    Toc toc;
    return ReadToc(&toc) && ParkAt(toc, FramesOfMs(ms));
}

bool SeekTmsf(uint32_t tmsf) {
    Toc toc;
    int32_t frames;
    return ReadToc(&toc) && FramesOfTmsf(toc, tmsf, &frames) && ParkAt(toc, frames);
}

bool Pause() {
    return Fd >= 0 && ioctl(Fd, CDROMPAUSE) >= 0;
}

// A paused drive resumes; a stopped one plays from where it was stopped or sent.
bool Resume() {
    // Tested here because ReadSubchannel does not look at the descriptor.
    if (Fd < 0) return false;
    cdrom_subchnl sub;
    if (ReadSubchannel(&sub) && sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED) {
        return ioctl(Fd, CDROMRESUME) >= 0;
    }
    Toc toc;
    int32_t frames;
    // A drive that is already playing also comes here and is told to play from its present
    // position.
    return ReadToc(&toc) && CurrentFrames(toc, &frames) && PlayFrames(toc, frames);
}

bool Stop() {
    if (Fd < 0) return false;
    Toc toc;
    int32_t frames;
    // Must come before the stop, after which the drive no longer reports where it was. If the
    // table cannot be read, the stop is still sent.
    if (ReadToc(&toc) && CurrentFrames(toc, &frames)) ParkedFrames = frames;
    return ioctl(Fd, CDROMSTOP) >= 0;
}

bool SetDoor(bool open) {
    return Fd >= 0 && ioctl(Fd, open ? CDROMEJECT : CDROMCLOSETRAY) >= 0;
}

}  // namespace

// The entries are matched by position to the fields of CdDrive; several share a type, so a swapped
// pair would still compile.
const CdDrive LinuxCdDrive = {
    "linux",      Open,          Close,      Mode,          PositionMs, PositionTmsf,
    MediaStartMs, MediaLengthMs, TrackCount, TrackLengthMs, PlayFromMs, PlayFromTmsf,
    SeekMs,       SeekTmsf,      Pause,      Resume,        Stop,       SetDoor,
};
const CdDrive* CurrentCdDrive = &LinuxCdDrive;

void SetCdDrive(const CdDrive* drive) {
    // Neither closes the drive in use before nor opens the new one.
    CurrentCdDrive = drive != nullptr ? drive : &LinuxCdDrive;
}

void SetLinuxCdDevicePath(const char* path) {
    // Only the pointer is kept, so the text must outlive its use; a drive already open is not
    // affected until it is closed and opened again.
    DevicePath = path;
}
