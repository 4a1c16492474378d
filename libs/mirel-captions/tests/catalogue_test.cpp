#include "mirel_captions/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "mirel_captions/model_check.h"
#include "mirel_testing/support.h"

namespace mirel_captions::whisper {
namespace {

const ModelServer kServer{"https://models.test", std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c'),
                          std::string(64, 'd')};

TEST(Catalogue, HoldsTheThreeSpeechModelsInOrderAndTheVoiceModelApart) {
  const Catalogue catalogue(kServer);
  ASSERT_EQ(catalogue.models().size(), 3u);
  const auto& base = catalogue.models()[0];
  const auto& small = catalogue.models()[1];
  const auto& turbo = catalogue.models()[2];
  EXPECT_EQ(base.id, "base");
  EXPECT_EQ(base.file, "ggml-base-q5_1.bin");
  EXPECT_EQ(base.bytes, 59'707'625u);
  EXPECT_EQ(base.urls, std::vector<std::string>{"https://models.test/models/ggml-base-q5_1.bin"});
  EXPECT_EQ(small.bytes, 190'085'487u);
  EXPECT_EQ(turbo.file, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(turbo.bytes, 574'041'195u);
  EXPECT_EQ(turbo.urls, (std::vector<std::string>{"https://models.test/models/turbo.bin.001",
                                                  "https://models.test/models/turbo.bin.002",
                                                  "https://models.test/models/turbo.bin.003"}));
  EXPECT_EQ(turbo.sha256, std::string(64, 'c'));
  EXPECT_EQ(catalogue.vad_model().file, "ggml-silero-v5.1.2.bin");
  EXPECT_EQ(catalogue.vad_model().bytes, 885'098u);
  EXPECT_TRUE(deployed(base));
}

TEST(Catalogue, LooksUpIdsExactlyAndFallsBackToSmall) {
  const Catalogue catalogue(kServer);
  EXPECT_EQ(catalogue.whisper_model("turbo")->bytes, 574'041'195u);
  for (const char* id : {"vad", "Turbo", "BASE", "", "large"}) {
    EXPECT_EQ(catalogue.whisper_model(id), nullptr) << id;
    EXPECT_EQ(catalogue.model_or_default(std::string(id)).id, "small") << id;
  }
  EXPECT_EQ(catalogue.model_or_default(std::nullopt).id, "small");
}

TEST(Catalogue, WithoutDeploymentNothingCanBeFetched) {
  const Catalogue bare(ModelServer{});
  for (const auto& model : bare.models()) {
    EXPECT_TRUE(model.urls.empty());
    EXPECT_FALSE(deployed(model)) << model.id;
  }
  // A digest that is not 64 lower-case hex digits, or a plain-HTTP server, is no deployment either.
  EXPECT_FALSE(deployed(Catalogue(ModelServer{"https://m.test", std::string(64, 'A')}).models()[0]));
  EXPECT_FALSE(deployed(Catalogue(ModelServer{"http://m.test", std::string(64, 'a')}).models()[0]));
}

TEST(ModelPresent, CountsOnlyReadableNonEmptyFiles) {
  mirel_testing::TempDir dir;
  std::ofstream(dir / "empty.bin").close();
  std::ofstream(dir / "some.bin") << "not a model at all";
  std::filesystem::create_directory(dir / "folder.bin");
  EXPECT_FALSE(model_present(dir / "missing.bin"));
  EXPECT_FALSE(model_present(dir / "empty.bin"));
  EXPECT_FALSE(model_present(dir / "folder.bin"));
  EXPECT_TRUE(model_present(dir / "some.bin"));  // content is not read
  EXPECT_EQ(partial_path(dir / "some.bin"), dir / "some.bin.part");
}

TEST(VerifyModel, ComparesSizeAndDigest) {
  mirel_testing::TempDir dir;
  std::ofstream(dir / "m.bin") << "abc";
  WhisperModel model{"base", "m.bin", {}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 3};
  EXPECT_TRUE(verify_model(dir / "m.bin", model));
  model.bytes = 4;
  EXPECT_EQ(verify_model(dir / "m.bin", model).error(), "the model file is damaged (3 bytes, expected 4)");
  model.bytes = 3;
  model.sha256 = std::string(64, '0');
  EXPECT_EQ(verify_model(dir / "m.bin", model).error(),
            "the model file is damaged (3 bytes, sha256 "
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)");
}

}  // namespace
}  // namespace mirel_captions::whisper
