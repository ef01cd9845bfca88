// The handlers of the sound elements: sound-valued expressions, the properties of sounds,
// and the commands and queries of the mixer.
#include "audio/sound_bindings.h"

#include "audio/mixer.h"
#include "audio/sound_convert.h"
#include "engine/bindings.h"
#include "engine/calls.h"
#include "engine/exec.h"
#include "engine/number.h"

namespace {

SoundData** SoundPlace(void* result) {
    return static_cast<SoundData**>(result);
}

// ---- sound-valued expressions ----

void To8Bits(const ExecItem*, void* result) {  // operand at 8 bits
    RunNextStore(result);
    SoundTo8Bits(SoundPlace(result));
}
void To16Bits(const ExecItem*, void* result) {  // operand at 16 bits
    RunNextStore(result);
    SoundTo16Bits(SoundPlace(result));
}
void ToStereo(const ExecItem*, void* result) {  // operand in stereo
    RunNextStore(result);
    SoundToStereo(SoundPlace(result));
}
void ToMono(const ExecItem*, void* result) {  // operand in mono
    RunNextStore(result);
    SoundToMono(SoundPlace(result));
}
void ToRate(const ExecItem* self, void* result) {  // operand at the rate in `a`
    RunNextStore(result);
    ChangeSoundRate(SoundPlace(result), self->a);
}
void Join(const ExecItem* self, void* result) {  // a + 1 operands joined in order
    RunNextStore(result);
    for (int32_t k = 0; k < self->a; ++k) {
        StoredValue<SoundData> next;
        RunNextStore(next.Place());
        JoinSounds(SoundPlace(result), next.value);
    }
}
void Speed(const ExecItem*, void* result) {  // sound, factor: resampled
    RunNextStore(result);
    double factor = FetchNumber();
    ResampleSound(SoundPlace(result), factor);
}
void Tone(const ExecItem*, void* result) {  // frequency, duration: a tone
    double frequency = FetchNumber();
    double duration = FetchNumber();
    SoundData* tone = MakeTone(frequency, duration);
    StoreReference<SoundData>(result, tone);
    Release(tone);
}

// ---- properties ----

uint8_t Stereo(const ExecItem*) {  // two channels
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    return s.value->channels == 2 ? 1 : 0;
}
long double Bits(const ExecItem*) {  // bits per sample
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    return s.value->bits_per_sample;
}
long double Rate(const ExecItem*) {  // samples per second
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    return s.value->sample_rate;
}
long double Length(const ExecItem*) {  // duration, seconds
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    return SoundDuration(s.value);
}

// ---- the mixer ----

void Play(const ExecItem*) {  // sound, volume, balance, plays, restart
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    double volume = FetchNumber();
    double balance = FetchNumber();
    int32_t plays = FetchInt();
    bool restart = RunNextBool() != 0;
    PlaySound(s.value, plays, restart, volume, balance);
}
void Stop(const ExecItem*) {  // the operand's channel
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    StopSound(s.value);
}
void StopAll(const ExecItem*) {
    StopAllSounds();
}  // every sound
void SetPosition(const ExecItem*) {  // seconds
    SetSoundPosition(FetchNumber());
}
long double Position(const ExecItem*) {
    return SoundPosition();
}  // seconds
void SetPaused(const ExecItem*) {  // paused or not
    PauseSound(RunNextBool() != 0);
}
void TogglePaused(const ExecItem*) {
    PauseSound(SoundPausedFlag() == 0);
}  // the other state
uint8_t PausedNow(const ExecItem*) {
    return SoundPausedFlag();
}  // the paused byte
uint8_t PlayingSound(const ExecItem*) {  // this very sound plays
    StoredValue<SoundData> s;
    RunNextStore(s.Place());
    return IsSoundPlaying(s.value) ? 1 : 0;
}
uint8_t PlayingAny(const ExecItem*) {
    return IsSoundPlaying(nullptr) ? 1 : 0;
}  // the device is open

// Sound values and the mixer, one line each: element, context, handler.
constexpr ElementBinding kSoundBindings[] = {
    Bind(534, Context::Snd, To8Bits),               // sound_to_8bit: to 8 bits
    Bind(535, Context::Snd, To16Bits),              // sound_to_16bit: to 16 bits
    Bind(536, Context::Snd, ToStereo),              // sound_to_stereo: to stereo
    Bind(537, Context::Snd, ToMono),                // sound_to_mono: to mono
    Bind(538, Context::Snd, ToRate, 11025),         // sound_to_11025: resampled to 11025 Hz
    Bind(539, Context::Snd, ToRate, 22050),         // sound_to_22050: resampled to 22050 Hz
    Bind(540, Context::Snd, ToRate, 44100),         // sound_to_44100: resampled to 44100 Hz
    BindNary(541, Context::Snd, Join, Join),        // sound_join: joined in order
    Bind(542, Context::Snd, Speed),                 // sound_speed: resampled by a factor
    Bind(545, Context::Snd, Tone),                  // sound_tone: a generated tone
    Bind(532, Context::Bool, Stereo),               // sound_stereo: two channels
    Bind(530, Context::Num, Bits),                  // sound_bits: bits per sample
    Bind(531, Context::Num, Rate),                  // sound_rate: samples per second
    Bind(533, Context::Num, Length),                // sound_length: duration in seconds
    Bind(299, Context::Cmd, Play),                  // sound_play: plays on a channel
    BindWithout(300, Context::Cmd, Stop, StopAll),  // sound_stop: one sound, or all
    Bind(640, Context::Cmd, SetPosition),           // sound_position: moves the play position
    Bind(640, Context::Num, Position),              // sound_position: the play position
    BindWithout(641, Context::Cmd, SetPaused, TogglePaused),  // sound_paused: pauses sounds
    Bind(641, Context::Bool, PausedNow),                      // sound_paused: the sounds are paused
    BindWithout(383, Context::Bool, PlayingSound, PlayingAny),  // sound_playing: it plays
};

}  // namespace

void RegisterSoundBindings() {
    RegisterBindings(kSoundBindings);
}
