// Transcription of 60 s of speech with a generated model of the "base" size on 4 threads, side by
// side with whisper.cpp's own command-line example (same source, model, audio and threads).
//
//   bench_captions                       prepare, then run both in turn and print the figures
//   bench_captions prepare DIR           write DIR/base.bin and DIR/speech.wav
//   bench_captions transcribe MODEL WAV  our road: read, to_mono_16k, recognise, filter, group
//
// Both sides decode greedily with one candidate, word segments, suppressed non-speech tokens and
// the entropy threshold 2.6, no GPU and no flash attention.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures/process_usage.h"
#include "mirel_audio/wav.h"
#include "mirel_audio/wav_writer.h"
#include "mirel_captions/recognizer.h"
#include "mirel_captions/speech_audio.h"
#include "mirel_captions/transcript.h"
#include "mirel_captions_testing/test_model.h"

namespace fs = std::filesystem;
using namespace mirel_captions::whisper;

namespace {

constexpr int kThreads = 4;
constexpr double kSeconds = 60.0;

const char* kText =
    "Open the settings panel and choose the display you want to record. Press the record button, wait for the "
    "countdown, then show the steps one by one. When you are done, stop the recording and trim the start and the "
    "end. Add a zoom where the pointer clicks, write a short title, and export the video for your team. ";

bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Speech from espeak-ng at 16 kHz mono, cut to 60 s; a synthetic voice-like signal without it.
bool write_speech(const fs::path& wav) {
  const fs::path raw = wav.parent_path() / "raw.wav";
  std::string text;
  for (int i = 0; i < 8; ++i) text += kText;
  if (run_shell("espeak-ng -s 150 -w '" + raw.string() + "' \"" + text + "\" >/dev/null 2>&1") &&
      run_shell("sox '" + raw.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() + "' trim 0 60 >/dev/null 2>&1")) {
    fs::remove(raw);
    return true;
  }
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  mirel_audio::PcmTrack track{{}, 16000, 1};
  for (size_t i = 0; i < static_cast<size_t>(kSeconds * 16000); ++i) {
    const double t = i / 16000.0;
    const double syllables = std::max(0.0, std::sin(2 * M_PI * 4.0 * t));
    const double voice = std::sin(2 * M_PI * 140.0 * t) + 0.5 * std::sin(2 * M_PI * 280.0 * t);
    track.samples.push_back(
        static_cast<int16_t>(std::clamp((0.3 * syllables * voice + noise(rng)) * 32767.0, -32768.0, 32767.0)));
  }
  auto writer = mirel_audio::WavWriter::create(wav, 16000, 1);
  if (!writer) return false;
  return writer->write_samples(track.samples) && std::move(*writer).finish().has_value();
}

int prepare(const fs::path& dir) {
  fs::create_directories(dir);
  if (!fs::exists(dir / "base.bin")) {
    if (auto written = mirel_captions_testing::write_test_model(dir / "base.bin", mirel_captions_testing::base_shape());
        !written) {
      std::fprintf(stderr, "model: %s\n", written.error().c_str());
      return 1;
    }
  }
  if (!fs::exists(dir / "speech.wav") && !write_speech(dir / "speech.wav")) {
    std::fprintf(stderr, "could not write the audio\n");
    return 1;
  }
  return 0;
}

int transcribe(const fs::path& model, const fs::path& wav) {
  auto track = mirel_audio::read_wav(wav);
  if (!track) {
    std::fprintf(stderr, "%s\n", track.error().c_str());
    return 1;
  }
  const std::vector<float> samples = to_mono_16k(*track);
  track->samples = {};
  RecognizeRequest request{model};
  request.n_threads = kThreads;
  auto recognition = recognize(samples, request);
  if (!recognition) {
    std::fprintf(stderr, "%s\n", recognition.error().c_str());
    return 1;
  }
  drop_silent_cues(recognition->words, samples);
  const auto captions = group_captions(recognition->words);
  std::printf("%zu words, %zu captions\n", recognition->words.size(), captions.size());
  return 0;
}

struct Figures {
  double wall_s;
  double cpu_s;  // user + system of the child
  double peak_mb;
};

Figures time_child(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // the child must not write out what the parent buffered
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
  return {wall, cpu_seconds(usage), usage.ru_maxrss / 1024.0};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "prepare") return prepare(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "transcribe") return transcribe(argv[2], argv[3]);

  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path cli = self.parent_path() / "whisper-cli";
  const fs::path dir = fs::temp_directory_path() / "tarno-bench-captions";
  if (prepare(dir) != 0) return 1;
  const std::string model = (dir / "base.bin").string(), wav = (dir / "speech.wav").string();
  const std::vector<std::string> ours{self.string(), "transcribe", model, wav};
  const std::vector<std::string> anchor{cli.string(), "-m",   model,  "-f",  wav,   "-t",  std::to_string(kThreads),
                                        "-l",         "auto", "-bs",  "1",   "-bo", "1",   "-ml",
                                        "1",          "-sow", "-sns", "-et", "2.6", "-ng", "-nfa",
                                        "-np"};
  const int runs = std::getenv("TARNO_BENCH_RUNS") ? std::atoi(std::getenv("TARNO_BENCH_RUNS")) : 3;
  std::vector<double> our_wall, our_cpu, our_peak, cli_wall, cli_cpu, cli_peak;
  time_child(ours);  // warm-up: page cache and CPU frequency
  for (int i = 0; i < runs; ++i) {
    // Alternate which side goes first, so a change of load during a pair does not favour one side.
    Figures a, b;
    if (i % 2 == 0) {
      a = time_child(ours);
      b = time_child(anchor);
    } else {
      b = time_child(anchor);
      a = time_child(ours);
    }
    our_wall.push_back(a.wall_s);
    our_cpu.push_back(a.cpu_s);
    our_peak.push_back(a.peak_mb);
    cli_wall.push_back(b.wall_s);
    cli_cpu.push_back(b.cpu_s);
    cli_peak.push_back(b.peak_mb);
    std::printf("run %d: ours %.2f s (cpu %.1f s) %.0f MB, whisper-cli %.2f s (cpu %.1f s) %.0f MB\n", i + 1, a.wall_s,
                a.cpu_s, a.peak_mb, b.wall_s, b.cpu_s, b.peak_mb);
  }
  std::printf("transcription of %.0f s, base-size model, %d threads (median of %d)\n", kSeconds, kThreads, runs);
  std::printf("  ours        %.2f s  cpu %.1f s  %.0f MB\n", median(our_wall), median(our_cpu), median(our_peak));
  std::printf("  whisper-cli %.2f s  cpu %.1f s  %.0f MB\n", median(cli_wall), median(cli_cpu), median(cli_peak));
  std::printf("  ratio       %.3f time  %.3f cpu  %.3f memory\n", median(our_wall) / median(cli_wall),
              median(our_cpu) / median(cli_cpu), median(our_peak) / median(cli_peak));
  return 0;
}
