#include "mirel_captions/recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "mirel_captions_testing/test_model.h"
#include "mirel_testing/support.h"

namespace mirel_captions::whisper {
namespace {

namespace fs = std::filesystem;

// Noisy tones at a speaking level: enough for the recogniser to run over, no words to recognise.
std::vector<float> speech_like(double seconds, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(static_cast<size_t>(seconds * 16000));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
    samples[i] = static_cast<float>(0.2 * envelope * std::sin(2 * M_PI * 180.0 * t)) + noise(rng);
  }
  return samples;
}

class RecognizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new fs::path(fs::temp_directory_path() / ("recognizer-" + std::to_string(::getpid())));
    fs::create_directories(*s_folder);
    ASSERT_TRUE(mirel_captions_testing::write_test_model(model_path(), {}));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*s_folder);
    delete s_folder;
  }
  static fs::path model_path() { return *s_folder / "tiny.bin"; }
  // Few threads: on a loaded machine the recogniser's spinning workers slow each other down.
  static RecognizeRequest request() {
    RecognizeRequest r{model_path()};
    r.n_threads = 2;
    return r;
  }
  static inline fs::path* s_folder = nullptr;
};

TEST_F(RecognizerTest, RunsOverSpeechLikeAudioAndReportsProgress) {
  std::mutex lock;
  std::vector<int> progress;
  RecognizeRequest request = this->request();
  request.progress = [&](int percent) {
    std::lock_guard guard(lock);
    progress.push_back(percent);
  };
  auto result = recognize(speech_like(12.0), request);
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_FALSE(result->words.empty());
  EXPECT_FALSE(result->language.empty());
  for (const auto& word : result->words) {
    EXPECT_LE(word.start, word.end);
    EXPECT_GE(word.start, 0.0);
  }
}

TEST_F(RecognizerTest, CancelStopsTheComputationEarly) {
  std::atomic<bool> cancel{false};
  RecognizeRequest request = this->request();
  request.cancel = &cancel;
  request.progress = [&](int) { cancel = true; };
  const auto started = std::chrono::steady_clock::now();
  auto result = recognize(speech_like(60.0), request);
  EXPECT_EQ(result.error(), "#job-cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(RecognizerTest, FailuresCarryTheirCause) {
  RecognizeRequest request = this->request();
  EXPECT_EQ(recognize({}, request).error(), "speech recognition failed: Input sample buffer was empty.");

  std::ofstream(*s_folder / "junk.bin") << "not a model";
  RecognizeRequest junk{*s_folder / "junk.bin"};
  EXPECT_EQ(recognize(speech_like(1.0), junk).error(),
            "couldn't load the speech model: Failed to create a new whisper context.");

  // Voice detection is really applied: an unreadable voice model fails the run instead of being
  // ignored.
  request.vad_model_path = *s_folder / "junk.bin";
  EXPECT_EQ(recognize(speech_like(1.0), request).error(),
            "speech recognition failed: Generic whisper error. Varies depending on the function. Error code: -1");
}

TEST(RecognitionFailure, MapsTheLibraryCodesByMeaning) {
  EXPECT_EQ(recognition_failure(-2), "Failed to calculate the spectrogram for some reason.");
  EXPECT_EQ(recognition_failure(-6), "Failed to run the encoder.");
  EXPECT_EQ(recognition_failure(-8), "Failed to run the decoder.");
  EXPECT_EQ(recognition_failure(-9), "Failed to run the decoder.");
  EXPECT_EQ(recognition_failure(-7), "Generic whisper error. Varies depending on the function. Error code: -7");
}

TEST(InitialPrompt, LeadsChineseWithTheFixedSentence) {
  EXPECT_EQ(initial_prompt_for("zh", std::nullopt), "以下是普通话的句子。");
  EXPECT_EQ(initial_prompt_for("zh", "hello"), "以下是普通话的句子。 hello");
  EXPECT_EQ(initial_prompt_for("en", "hello"), "hello");
  EXPECT_EQ(initial_prompt_for(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(std::string("以下是普通话的句子。").size(), 30u);
}

}  // namespace
}  // namespace mirel_captions::whisper
