// Audio through SDL_mixer for windowed runs.

#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/render/render.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstring>
#include <map>

namespace zv::render {
namespace {

// Plays clips on a fixed set of mixer channels and opens links and sets the clipboard through SDL.
// A play turns the clip into WAV bytes, has the mixer load them into a cached chunk, starts it on
// a free channel and records the source as that channel's owner. Pause, stop and update then find
// the channel through that record. makeSdlAudio must have opened the device before a SdlAudio
// exists, whose destructor closes it.
constexpr int kChannels = 32;

// A clip as a WAV file in memory, so SDL_mixer converts it to the device's format.
std::vector<std::uint8_t> toWav(const AudioClip& clip) {
  const std::uint32_t dataBytes = std::uint32_t(clip.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out.push_back(std::uint8_t(v >> (8 * i)));
    }
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own 8 bytes, so it is the 44-byte header less 8 plus the data: 3
  // samples give 6 data bytes, 42 here and 50 in all.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2); // PCM
  put(1, 2); // mono
  put(std::uint32_t(clip.sampleRate), 4);
  put(std::uint32_t(clip.sampleRate) * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (std::int16_t s : clip.samples) {
    put(std::uint16_t(s), 2);
  }
  return out;
}

// Rounds to the nearest mixer step, so 0.3 gives 38.4 and then 38. The clamp also matters because
// Mix_Volume takes a negative volume as a query.
int mixVolume(float volume) {
  return int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

class SdlAudio : public zv::AudioBackend {
public:
  // Channels halt before their chunks are freed, and chunks go while the mixer is still open.
  ~SdlAudio() override {
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_) {
      Mix_FreeChunk(chunk.chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void play(AudioSource& source, const AudioClip* clip) override {
    // Stopping first keeps a source on one channel at most, and silences it even when the new clip
    // is null or empty.
    stop(source);
    if (!clip || clip->samples.empty()) {
      return;
    }
    Mix_Chunk* chunk = chunkFor(*clip);
    if (!chunk) {
      return;
    }
    const int channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) {
      logWarning(std::string("no free sound channel: ") + Mix_GetError());
      return;
    }
    owners_[channel] = &source;
    Mix_Volume(channel, mixVolume(source.volume));
  }

  void pause(AudioSource& source) override {
    if (int channel = channelOf(source); channel >= 0) {
      Mix_Pause(channel);
    }
  }

  void stop(AudioSource& source) override {
    if (int channel = channelOf(source); channel >= 0) {
      Mix_HaltChannel(channel);
      owners_[channel] = nullptr;
    }
  }

  void update(AudioSource& source) override {
    // SDL_mixer cannot change the loop count of a playing sound; the next play takes it.
    if (int channel = channelOf(source); channel >= 0) {
      Mix_Volume(channel, mixVolume(source.volume));
    }
  }

private:
  struct Chunk {
    const AudioClip* clip = nullptr;
    Mix_Chunk* chunk = nullptr;
  };

  // An owner entry outlives a sound that ends by itself, so the channel must also still be active
  // to count.
  int channelOf(const AudioSource& source) const {
    for (int c = 0; c < kChannels; ++c) {
      if (owners_[c] == &source && (Mix_Playing(c) || Mix_Paused(c))) {
        return c;
      }
    }
    return -1;
  }

  Mix_Chunk* chunkFor(const AudioClip& clip) {
    auto it = chunks_.find(clip.name);
    // A different clip under a known name replaces the old chunk.
    if (it != chunks_.end() && it->second.clip == &clip) {
      return it->second.chunk;
    }
    if (it != chunks_.end()) {
      Mix_FreeChunk(it->second.chunk);
      chunks_.erase(it);
    }
    const std::vector<std::uint8_t> wav = toWav(clip);
    // The mixer converts into its own buffer, so the local bytes may go afterwards.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    if (!chunk) {
      logWarning("cannot load the sound \"" + clip.name + "\": " + Mix_GetError());
      return nullptr;
    }
    chunks_[clip.name] = {&clip, chunk};
    return chunk;
  }

  std::array<const AudioSource*, kChannels> owners_{};
  std::map<std::string, Chunk> chunks_;
};

} // namespace

std::unique_ptr<zv::AudioBackend> makeSdlAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logWarning(std::string("no sound: ") + SDL_GetError());
    return nullptr;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    logWarning(std::string("no sound: ") + Mix_GetError());
    // Undoes the subsystem start, since no SdlAudio will exist to do it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  return std::make_unique<SdlAudio>();
}

void openUrl(const std::string& url) {
  // Only web and mail addresses leave the game; anything else could start a local program.
  const bool allowed =
      url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 || url.rfind("mailto:", 0) == 0;
  if (!allowed) {
    logWarning("not opening the address " + url + ": only web and mail addresses are opened");
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    logWarning("cannot open " + url + ": " + SDL_GetError());
  }
}

void setClipboardText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    logWarning(std::string("cannot set the clipboard: ") + SDL_GetError());
  }
}

} // namespace zv::render
