// The sound effects and the four music loops, synthesised from oscillators, envelopes, noise
// and simple filters. Everything is deterministic: the same samples on every run.
#include "platform/render/art/art.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::art {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kEffectRate = 44100;
constexpr int kMusicRate = 22050;

// Reproducible white noise in -1..1.
class Noise {
public:
  explicit Noise(std::uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  double next() {
    state_ = state_ * 1664525u + 1013904223u;
    return double(state_ >> 8) / double(1 << 23) - 1.0;
  }

private:
  std::uint32_t state_;
};

// A state-variable filter (the trapezoidal form, stable at any cutoff): low, band and high
// pass from one state.
struct Svf {
  double low = 0, band = 0, high = 0;
  void run(double in, double cutoff, double rate, double q = 0.7) {
    const double g = std::tan(3.14159265 * std::min(cutoff, rate * 0.45) / rate);
    const double k = 1 / q;
    const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v3 = in - s2_;
    band = a1 * s1_ + a2 * v3;
    low = s2_ + a2 * s1_ + a3 * v3;
    s1_ = 2 * band - s1_;
    s2_ = 2 * low - s2_;
    high = in - k * band - low;
  }

private:
  double s1_ = 0, s2_ = 0;
};

// A fast sine from a table; phase in cycles.
double sine(double phase) {
  static const std::array<float, 4097> table = [] {
    std::array<float, 4097> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      t[i] = float(std::sin(kTwoPi * double(i) / 4096));
    }
    return t;
  }();
  const double p = (phase - std::floor(phase)) * 4096;
  const auto i = std::size_t(p);
  const double f = p - double(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

double midiHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// Scales to a peak of `peak`, fades the ends against clicks and stores as 16-bit.
AudioClip finish(const std::string& name, std::vector<double> v, int rate, double peak,
                 double fadeIn, double fadeOut) {
  double loudest = 1e-9;
  for (double s : v) {
    loudest = std::max(loudest, std::fabs(s));
  }
  const std::size_t n = v.size();
  const std::size_t in = std::size_t(fadeIn * rate), out = std::size_t(fadeOut * rate);
  AudioClip clip;
  clip.name = name;
  clip.sampleRate = rate;
  clip.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    double g = peak / loudest;
    if (in > 0 && i < in) {
      g *= double(i) / double(in);
    }
    if (out > 0 && i + out >= n) {
      g *= double(n - 1 - i) / double(out);
    }
    clip.samples[i] = std::int16_t(std::lround(std::clamp(v[i] * g, -1.0, 1.0) * 32767));
  }
  return clip;
}

std::vector<double> buffer(double seconds, int rate = kEffectRate) {
  return std::vector<double>(std::size_t(seconds * rate), 0.0);
}

// A bell or chime: frequency modulation whose brightness dies away.
void bell(std::vector<double>& v, int rate, double start, double freq, double length, double gain,
          double ratio = 3.5, double index = 2.0) {
  const std::size_t s0 = std::size_t(start * rate);
  const std::size_t n = std::min(v.size(), s0 + std::size_t(length * rate));
  for (std::size_t i = s0; i < n; ++i) {
    const double t = double(i - s0) / rate;
    const double env = std::exp(-t * 5.0 / length) * std::min(1.0, t / 0.002);
    const double mod = index * std::exp(-t * 8.0 / length) * sine(freq * ratio * t);
    v[i] += gain * env * sine(freq * t + mod / kTwoPi);
  }
}

// A brassy note: harmonics that open up at the start, with a little vibrato.
void brass(std::vector<double>& v, int rate, double start, double freq, double length,
           double gain) {
  const std::size_t s0 = std::size_t(start * rate);
  const std::size_t n = std::min(v.size(), s0 + std::size_t(length * rate));
  double phase = 0;
  for (std::size_t i = s0; i < n; ++i) {
    const double t = double(i - s0) / rate;
    const double attack = std::min(1.0, t / 0.03);
    const double release = std::min(1.0, (length - t) / 0.08);
    const double bright = 0.35 + 0.5 * std::min(1.0, t / 0.06) - 0.2 * std::min(1.0, t / 0.5);
    phase += freq * (1 + 0.006 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.2)) / rate;
    double s = 0;
    for (int h = 1; h <= 7; ++h) {
      s += sine(phase * h) * std::pow(bright, h - 1) / h;
    }
    v[i] += gain * attack * release * s;
  }
}

AudioClip throwClip(const std::string& name) {
  // A whoosh as the spear leaves, then the thud of it planting.
  auto v = buffer(0.32);
  Noise noise(1);
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kEffectRate;
    const double swell = t < 0.13 ? std::sin(3.14159 * t / 0.13) : 0;
    f.run(noise.next(), 600 + 2600 * swell, kEffectRate, 1.2);
    double s = f.band * swell * 0.9;
    if (t >= 0.12) {
      const double u = t - 0.12;
      s += 0.9 * sine(0 + (95 - 40 * std::min(1.0, u / 0.08)) * u) * std::exp(-u * 28);
      s += 0.25 * noise.next() * std::exp(-u * 160);
    }
    v[i] = s;
  }
  return finish(name, v, kEffectRate, 0.85, 0.004, 0.03);
}

AudioClip squelch(const std::string& name, double length, std::uint32_t seed, double pitch) {
  // Wet noise through a wobbling low pass, falling bloops and a few spatters.
  auto v = buffer(length);
  Noise noise(seed);
  Svf body, spatter;
  double phase = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kEffectRate;
    const double wobble = 0.5 + 0.5 * std::sin(kTwoPi * 23 * t);
    body.run(noise.next(), pitch * (900 + 1500 * wobble) * std::exp(-t * 6), kEffectRate, 2.5);
    phase += pitch * (420 * std::exp(-t * 9) + 90) / kEffectRate;
    const double bloop = sine(phase) * std::exp(-t * 14);
    double s = body.band * std::exp(-t * 7 / length) * 0.9 + bloop * 0.55;
    // Drops landing after the burst.
    for (int k = 1; k <= 3; ++k) {
      const double at = length * (0.25 + 0.18 * k);
      if (t > at) {
        spatter.run(noise.next(), 2400 * pitch, kEffectRate, 3);
        s += spatter.band * 0.5 * std::exp(-(t - at) * 90);
      }
    }
    v[i] = s;
  }
  return finish(name, v, kEffectRate, 0.85, 0.003, 0.04);
}

AudioClip clang(const std::string& name) {
  // Metal on metal: inharmonic partials ringing at their own rates, and a hard strike.
  auto v = buffer(0.7);
  Noise noise(3);
  Svf hiss;
  const double partials[][3] = {{523, 1.0, 5},   {1307, 0.7, 7},  {2197, 0.55, 9},
                                {3156, 0.4, 12}, {4250, 0.3, 16}, {1577, 0.35, 6}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kEffectRate;
    double s = 0;
    for (const auto& p : partials) {
      s += p[1] * sine(p[0] * t * (1 + 0.002 * std::sin(kTwoPi * 7 * t))) * std::exp(-t * p[2]);
    }
    hiss.run(noise.next(), 5000, kEffectRate, 0.8);
    s += hiss.high * 1.5 * std::exp(-t * 60);
    v[i] = s;
  }
  return finish(name, v, kEffectRate, 0.8, 0.001, 0.05);
}

AudioClip ratchet(const std::string& name) {
  // One turn of the wheel's pawl: eight clicks; the clip loops while the wheel spins, so the
  // clicks fall evenly across the join.
  const int clicks = 8;
  auto v = buffer(0.48);
  const std::size_t period = v.size() / clicks;
  v.resize(period * clicks);
  Noise noise(4);
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double local = double(i % period) / kEffectRate - 0.002;
    double s = 0;
    if (local > 0) {
      f.run(noise.next(), 3200, kEffectRate, 2);
      s = (f.band * 0.8 + 0.6 * sine(2100 * local)) * std::exp(-local * 180) *
          std::min(1.0, local / 0.0008);
    } else {
      f.run(0, 3200, kEffectRate, 2);
    }
    v[i] = s;
  }
  return finish(name, v, kEffectRate, 0.7, 0, 0);
}

AudioClip winChime(const std::string& name) {
  auto v = buffer(0.9);
  bell(v, kEffectRate, 0.0, midiHz(79), 0.6, 0.6);
  bell(v, kEffectRate, 0.12, midiHz(84), 0.75, 0.7);
  bell(v, kEffectRate, 0.12, midiHz(88), 0.75, 0.35);
  return finish(name, v, kEffectRate, 0.8, 0.002, 0.08);
}

AudioClip coinChime(const std::string& name) {
  // The classic two notes of a coin, then a shimmer.
  auto v = buffer(0.6);
  bell(v, kEffectRate, 0.0, midiHz(83), 0.12, 0.7, 2.0, 1.2);
  bell(v, kEffectRate, 0.07, midiHz(88), 0.5, 0.8, 2.0, 1.2);
  for (int k = 0; k < 4; ++k) {
    bell(v, kEffectRate, 0.15 + k * 0.05, midiHz(96 + k * 2), 0.25, 0.18, 3.0, 1.0);
  }
  return finish(name, v, kEffectRate, 0.8, 0.002, 0.06);
}

AudioClip softClick(const std::string& name, double freq, double second) {
  // A rounded tick: a short sine blip with a whisper of filtered noise.
  auto v = buffer(second > 0 ? 0.16 : 0.07);
  Noise noise(5);
  Svf f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kEffectRate;
    f.run(noise.next(), 2500, kEffectRate, 0.7);
    double s = sine(freq * t) * std::exp(-t * 90) + f.low * 0.4 * std::exp(-t * 300);
    if (second > 0 && t > 0.06) {
      const double u = t - 0.06;
      s += sine(second * u) * std::exp(-u * 60) * std::min(1.0, u / 0.002);
    }
    v[i] = s;
  }
  return finish(name, v, kEffectRate, 0.6, 0.001, 0.015);
}

AudioClip bloop(const std::string& name) {
  // A soft rising pick sound.
  auto v = buffer(0.16);
  double phase = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kEffectRate;
    phase += (500 + 900 * (1 - std::exp(-t * 25))) / kEffectRate;
    v[i] = (sine(phase) + 0.25 * sine(phase * 2)) * std::exp(-t * 18) * std::min(1.0, t / 0.004);
  }
  return finish(name, v, kEffectRate, 0.6, 0.002, 0.03);
}

AudioClip fanfare(const std::string& name) {
  // A boss arrives: a minor brass call over timpani.
  auto v = buffer(1.5);
  const double notes[][3] = {{0.0, 48, 0.16}, {0.16, 51, 0.16}, {0.32, 55, 0.16}, {0.5, 60, 0.9}};
  for (const auto& n : notes) {
    brass(v, kEffectRate, n[0], midiHz(n[1]), n[2], 0.45);
    brass(v, kEffectRate, n[0], midiHz(n[1] + 7), n[2], 0.2);
  }
  brass(v, kEffectRate, 0.5, midiHz(63), 0.9, 0.3);
  Noise noise(6);
  for (double hit : {0.0, 0.5, 0.62}) {
    const std::size_t s0 = std::size_t(hit * kEffectRate);
    for (std::size_t i = s0; i < v.size(); ++i) {
      const double u = double(i - s0) / kEffectRate;
      v[i] += (0.7 * sine((70 - 15 * std::min(1.0, u * 6)) * u) + 0.15 * noise.next()) *
              std::exp(-u * 7);
    }
  }
  return finish(name, v, kEffectRate, 0.85, 0.003, 0.15);
}

AudioClip gameOver(const std::string& name) {
  auto v = buffer(1.3);
  const double notes[][3] = {{0.0, 67, 0.28}, {0.28, 66, 0.28}, {0.56, 65, 0.7}};
  for (const auto& n : notes) {
    brass(v, kEffectRate, n[0], midiHz(n[1] - 12), n[2], 0.5);
  }
  return finish(name, v, kEffectRate, 0.75, 0.003, 0.12);
}

// ---- music ----

enum class Voice { Marimba, Bell, Chip, Steel };

struct Song {
  double bpm;
  int root; // the key's root as a note number
  bool minor;
  int chords[8]; // scale degree of each bar's chord
  int motifA[8]; // chord-relative scale degrees per eighth; 99 rests
  int motifB[8];
  int cadence[8];
  Voice lead;
  Voice accompaniment;
  bool drums;
};

constexpr int R = 99;

const Song kSongs[4] = {
    // Sunny and bouncy: marimba over a plucked bass, C major.
    {120,
     60,
     false,
     {0, 4, 5, 3, 0, 4, 3, 4},
     {4, R, 2, 4, 7, R, 6, 4},
     {2, 4, 2, 0, 2, R, R, R},
     {4, 3, 2, 1, 0, R, R, R},
     Voice::Marimba,
     Voice::Marimba,
     true},
    // Easy evening: soft bells, A minor, slower.
    {100,
     57,
     true,
     {0, 5, 2, 6, 0, 5, 3, 4},
     {0, R, 2, R, 4, R, 2, 4},
     {7, R, 6, R, 4, R, R, R},
     {2, R, 1, R, 0, R, R, R},
     Voice::Bell,
     Voice::Bell,
     false},
    // Quick and bright: a chip-tune lead, G major.
    {144,
     55,
     false,
     {0, 5, 3, 4, 0, 5, 3, 4},
     {0, 2, 4, 7, 4, 2, 4, R},
     {7, 6, 4, 2, 4, R, 2, R},
     {2, 1, 0, R, 0, R, R, R},
     Voice::Chip,
     Voice::Chip,
     true},
    // An island lilt: steel drum over off-beat chords, E flat major.
    {104,
     63,
     false,
     {0, 3, 4, 0, 5, 3, 4, 0},
     {R, 4, 4, 2, R, 4, 7, R},
     {6, 4, R, 2, 4, R, R, R},
     {2, R, 1, R, 0, R, R, R},
     Voice::Steel,
     Voice::Steel,
     true},
};

int scaleNote(const Song& s, int degree) {
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
  const int step = degree - octave * 7;
  return s.root + octave * 12 + (s.minor ? minor : major)[step];
}

// Adds a note into a looping buffer: a tail past the end comes back in at the start, so the
// loop has no seam.
// An exponential decay stepped one sample at a time: the same curve as exp(-rate * t)
// without an exp a sample.
class Decay {
public:
  explicit Decay(double perSecond) : step_(std::exp(-perSecond / kMusicRate)) {}
  double next() {
    const double v = value_;
    value_ *= step_;
    return v;
  }

private:
  double value_ = 1;
  double step_;
};

// Adds a note into a looping buffer: a tail past the end comes back in at the start, so the
// loop has no seam.
void note(std::vector<double>& loop, Voice voice, double start, double freq, double length,
          double gain) {
  const std::size_t n = loop.size();
  const std::size_t s0 = std::size_t(start * kMusicRate);
  const std::size_t count = std::size_t(length * kMusicRate);
  // Each voice: a body that dies away and a brighter part that dies sooner.
  const double rates[4][2] = {{6, 30}, {2.2, 3}, {3, 3}, {4.5, 10}};
  const auto& r = rates[int(voice)];
  Decay body(r[0]), bright(r[1]);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = double(i) / kMusicRate;
    const double attack = std::min(1.0, t / 0.004);
    const double release = std::min(1.0, double(count - i) / (0.02 * kMusicRate));
    const double b = body.next(), hi = bright.next();
    const double p = freq * t;
    double s = 0;
    switch (voice) {
    case Voice::Marimba:
      s = (sine(p) + 0.3 * sine(p * 4) * hi) * b;
      break;
    case Voice::Bell:
      s = sine(p + 0.25 * hi * sine(p * 2)) * b;
      break;
    case Voice::Chip: {
      // A soft pulse: a sine pushed towards a square.
      const double x = 6 * sine(p);
      s = x / (1 + std::fabs(x)) * 0.5 * b;
      break;
    }
    case Voice::Steel:
      s = (sine(p + 0.6 * hi * sine(p * 2.01)) + 0.2 * sine(p * 3) * hi * hi) * b;
      break;
    }
    loop[(s0 + i) % n] += gain * attack * release * s;
  }
}

void bassNote(std::vector<double>& loop, double start, double freq, double length, double gain) {
  const std::size_t n = loop.size();
  const std::size_t s0 = std::size_t(start * kMusicRate);
  const std::size_t count = std::size_t(length * kMusicRate);
  Decay pluck(8);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = double(i) / kMusicRate;
    const double env = std::min(1.0, t / 0.006) * std::min(1.0, double(count - i) / 400.0) *
                       (0.6 + 0.4 * pluck.next());
    loop[(s0 + i) % n] += gain * env * (sine(freq * t) + 0.2 * sine(freq * 2 * t));
  }
}

void drum(std::vector<double>& loop, Noise& noise, double start, int kind, double gain) {
  const std::size_t n = loop.size();
  const std::size_t s0 = std::size_t(start * kMusicRate);
  const std::size_t count = std::size_t((kind == 0 ? 0.25 : kind == 1 ? 0.18 : 0.05) * kMusicRate);
  Svf f;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = double(i) / kMusicRate;
    double s = 0;
    if (kind == 0) { // kick
      s = sine((50 + 80 * std::exp(-t * 40)) * t) * std::exp(-t * 14);
    } else if (kind == 1) { // snare
      f.run(noise.next(), 3000, kMusicRate, 0.8);
      s = (f.band * 1.2 + 0.4 * sine(190 * t)) * std::exp(-t * 22);
    } else { // hat
      f.run(noise.next(), 6000, kMusicRate, 0.8);
      s = f.high * std::exp(-t * 70);
    }
    loop[(s0 + i) % n] += gain * s * std::min(1.0, double(count - i) / 60.0);
  }
}

AudioClip music(int track) {
  const Song& s = kSongs[(track - 1) & 3];
  const double beat = 60.0 / s.bpm, eighth = beat / 2, bar = beat * 4;
  std::vector<double> loop(std::size_t(std::lround(bar * 8 * kMusicRate)), 0.0);
  Noise noise(std::uint32_t(40 + track));
  for (int b = 0; b < 8; ++b) {
    const int chord = s.chords[b];
    const double t0 = b * bar;
    const int* motif = b == 7 ? s.cadence : (b % 2 ? s.motifB : s.motifA);
    for (int e = 0; e < 8; ++e) {
      if (motif[e] == R) {
        continue;
      }
      int hold = 1;
      while (e + hold < 8 && motif[e + hold] == R && hold < 4) {
        ++hold;
      }
      const double f = midiHz(scaleNote(s, chord + motif[e]) + 12);
      note(loop, s.lead, t0 + e * eighth, f, eighth * hold + 0.15, 0.32);
    }
    const int triad[3] = {chord, chord + 2, chord + 4};
    switch (s.accompaniment) {
    case Voice::Marimba: // broken chords in eighths
      for (int e = 0; e < 8; ++e) {
        const int pattern[8] = {0, 2, 1, 2, 0, 2, 1, 2};
        note(loop, Voice::Marimba, t0 + e * eighth, midiHz(scaleNote(s, triad[pattern[e]])),
             eighth + 0.1, 0.12);
      }
      break;
    case Voice::Bell: // held chords, twice a bar
      for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 3; ++k) {
          note(loop, Voice::Bell, t0 + half * 2 * beat + k * 0.03, midiHz(scaleNote(s, triad[k])),
               2 * beat + 0.3, 0.12);
        }
      }
      break;
    case Voice::Chip: // a quick arpeggio in sixteenths
      for (int e = 0; e < 16; ++e) {
        const int k = e % 4 == 3 ? 1 : e % 4;
        note(loop, Voice::Chip, t0 + e * eighth / 2, midiHz(scaleNote(s, triad[k]) + 12),
             eighth / 2, 0.09);
      }
      break;
    case Voice::Steel: // chords on the off-beats
      for (int e = 1; e < 8; e += 2) {
        for (int k = 0; k < 3; ++k) {
          note(loop, Voice::Marimba, t0 + e * eighth, midiHz(scaleNote(s, triad[k])), eighth * 0.8,
               0.08);
        }
      }
      break;
    }
    // Bass on the beats: root, and the fifth on the last.
    for (int q = 0; q < 4; ++q) {
      const int degree = q == 3 ? chord + 4 : chord;
      bassNote(loop, t0 + q * beat, midiHz(scaleNote(s, degree) - 24), beat * 0.9,
               s.drums ? 0.28 : 0.26);
    }
    if (s.drums) {
      for (int q = 0; q < 4; ++q) {
        drum(loop, noise, t0 + q * beat, q % 2 == 0 ? 0 : 1, q % 2 == 0 ? 0.42 : 0.25);
      }
      for (int e = 0; e < 8; ++e) {
        drum(loop, noise, t0 + e * eighth, 2, e % 2 ? 0.12 : 0.07);
      }
    }
  }
  // Quiet under the effects, and no fade: the loop's ends already meet.
  std::string name = "m";
  name += std::to_string(track);
  return finish(name, loop, kMusicRate, 0.42, 0, 0);
}

} // namespace

AudioClip effectClip(const std::string& name) {
  if (name == "spearClip") {
    return throwClip(name);
  }
  if (name == "fruitClip") {
    return squelch(name, 0.5, 7, 1.0);
  }
  if (name == "smallfruitClip") {
    return squelch(name, 0.22, 8, 1.6);
  }
  if (name == "clashClip") {
    return clang(name);
  }
  if (name == "spinClip") {
    return ratchet(name);
  }
  if (name == "spinEndClip") {
    return winChime(name);
  }
  if (name == "coinsClip") {
    return coinChime(name);
  }
  if (name == "buttonClip") {
    return softClick(name, 1100, 0);
  }
  if (name == "buttonClip2") {
    return softClick(name, 880, 1320);
  }
  if (name == "selectClip") {
    return bloop(name);
  }
  if (name == "bossClip") {
    return fanfare(name);
  }
  return gameOver(name);
}

AudioClip musicTrack(int track) {
  return music(track);
}

} // namespace zv::art
