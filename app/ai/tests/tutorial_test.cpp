#include "tarno_lib/ai/tutorial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include <nlohmann/json.hpp>

#include "mirel_testing/log_capture.h"
#include "mirel_testing/support.h"
#include "mock_chat_server.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::ai {
namespace {

namespace fs = std::filesystem;
using mirel_project::Caption;
using mirel_project::Project;
using testing::Answer;
using testing::chat_reply;
using testing::MockChatServer;
using testing::Request;

Project captioned(size_t count) {
  Project p;
  p.source.duration = 4.0 * static_cast<double>(count) + 1;
  for (uint32_t i = 0; i < count; ++i) {
    Caption c;
    c.id = i + 1;
    c.text = "step " + std::to_string(i + 1);
    c.range.start = 4.0 * i + 2;
    c.range.end = 4.0 * i + 6;
    p.captions.push_back(c);
  }
  return p;
}

std::string read_text(const fs::path& file) { return mirel_testing::read_file(file); }

TEST(TutorialPage, MarkdownBecomesHtmlLineByLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"# Title\n## Two\n### Three\n#### Four\n#x",
       "<h1>Title</h1>\n<h2>Two</h2>\n<h3>Three</h3>\n<p>#### Four</p>\n<p>#x</p>\n"},
      {"- a\n* b\n  - nested\nafter", "<ul>\n<li>a</li>\n<li>b</li>\n<li>nested</li>\n</ul>\n<p>after</p>\n"},
      {"text\n- last\n", "<p>text</p>\n<ul>\n<li>last</li>\n</ul>\n"},
      {"- item\n```sh\n  a <b> & c\n```\n- more",
       "<ul>\n<li>item</li>\n<pre><code>  a &lt;b&gt; &amp; c\n</code></pre>\n<li>more</li>\n</ul>\n"},
      {"```\n  **not bold** `x`\n", "<pre><code>  **not bold** `x`\n</code></pre>\n"},
      {"a\r\n\r\nb\n\n", "<p>a</p>\n\n<p>b</p>\n\n"},
  };
  for (const auto& [markdown, body] : cases) {
    EXPECT_EQ(markdown_to_html("T", markdown),
              "<!doctype html><html><head><meta charset=\"utf-8\"><title>T</title>\n"
              "<style>body{font-family:system-ui,sans-serif;max-width:760px;margin:2rem auto;padding:0 "
              "1rem;line-height:1.6;color:#1c1c1e}\n"
              "img{max-width:100%;border-radius:8px;border:1px solid #ddd} "
              "pre{background:#f4f4f5;padding:.8rem;border-radius:8px;overflow:auto}\n"
              "code{background:#f4f4f5;padding:.1rem .3rem;border-radius:4px} li{margin:.3rem 0}</style></head>\n"
              "<body>" +
                  std::string(body) + "</body></html>\n")
        << markdown;
  }
  EXPECT_TRUE(markdown_to_html("a <b> & \"c\"", "x").find("<title>a &lt;b&gt; &amp; \"c\"</title>") !=
              std::string::npos);
}

TEST(TutorialPage, InlineMarksImagesAndEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a **b** c", "a <strong>b</strong> c"},
      {"`ls` lists", "<code>ls</code> lists"},
      {"open **end", "open <strong>end</strong>"},
      {"1 < 2 & 3 > \"q\"", "1 &lt; 2 &amp; 3 &gt; \"q\""},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"see ![step 1](frames/step-01.png) here", "see <img src=\"frames/step-01.png\" alt=\"step 1\"> here"},
      {"![a \"q\" **b** `c`](frames/step-02.png)",
       "<img src=\"frames/step-02.png\" alt=\"a &quot;q&quot; &#42;&#42;b&#42;&#42; &#96;c&#96;\">"},
      {"![open](frames/step-01.png", "![open](frames/step-01.png"},
      {"![x] (frames/a.png)", "![x] (frames/a.png)"},
      // Only figures of the page's own folder are images; anything else stays text.
      {"![x](https://host/p.png)", "![x](https://host/p.png)"},
      {"![x](/etc/p.png)", "![x](/etc/p.png)"},
      {"![x](frames/../../p.png)", "![x](frames/../../p.png)"},
      {"![x](frames/a.png\" onerror=\"y)", "![x](frames/a.png\" onerror=\"y)"},
      {"![x](javascript:alert(1))", "![x](javascript:alert(1))"},
      {"![a](b) ![s](frames/s.png)", "![a](b) <img src=\"frames/s.png\" alt=\"s\">"},
  };
  for (const auto& [line, html] : cases) EXPECT_EQ(markdown_inline_to_html(line), html) << line;
}

TEST(TutorialStem, TitlesBecomeSafeFileStems) {
  std::string long_title(199, 'a');
  long_title += "é tail";  // the two bytes of é would pass 200
  const std::pair<std::string, std::string> cases[] = {
      {"My App: Setup!", "My-App-Setup"},
      {"  ../etc/passwd  ", "..-etc-passwd"},
      {"a\\b/c:d\te", "a-b-c-d-e"},
      {"Überblick — Größe ٣", "Überblick-Größe-٣"},
      {"v1.2_final", "v1.2_final"},
      {"!!!", "tutorial"},
      {"", "tutorial"},
      {"..", "tutorial"},
      {" . ", "tutorial"},
      {". .", ".-."},
      {long_title, std::string(199, 'a')},
      {std::string(300, 'b'), std::string(200, 'b')},
  };
  for (const auto& [title, stem] : cases) EXPECT_EQ(tutorial_file_stem(title), stem) << title;
}

TEST(TutorialPrompt, NamesTheLanguageOnlyWhenOneIsAsked) {
  const TranscriptEntry entries[] = {{10, 14, 1, "a < b & c"}, {14.005, 15, 2, "next"}};
  const std::string head =
      "Turn this screen-recording transcript into a step-by-step tutorial.\n"
      "Rules: numbered steps in markdown; each step's text explains what the user does and why, in 1-3 sentences; "
      "reference figures exactly as `![step 1](frames/step-01.png)` where one helps; end with a short checklist of "
      "the key outcomes.\n";
  const std::string tail =
      "\nTranscript (each line: [start-end seconds] spoken text):\n\n"
      "[10.00-14.00] a < b & c\n[14.01-15.00] next\n";
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ""}, {"auto", ""}, {"   ", ""}, {"German ", "Write the tutorial in German .\n"}};
  for (const auto& [lang, line] : cases) EXPECT_EQ(tutorial_prompt(entries, lang), head + line + tail);
}

struct Export {
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
  mirel_testing::TempDir dir;
  std::vector<double> rendered;
  std::set<size_t> failing;  // calls (from 0) whose render fails

  RenderFigure render() {
    return [this](double t) -> mirel_platform::Result<std::vector<uint8_t>> {
      rendered.push_back(t);
      if (failing.contains(rendered.size() - 1)) return mirel_platform::fail_text("#gpu-unavailable");
      return std::vector<uint8_t>{0x89, 'P', 'N', 'G', static_cast<uint8_t>(rendered.size())};
    };
  }
  mirel_platform::Result<TutorialResult> run(const MockChatServer& server, std::string title = "My App: Setup!") {
    return export_tutorial(*core, AiConfig{server.base_url(), "k", "m"}, {dir / "out", std::move(title), "German "},
                           render());
  }
  std::vector<std::string> frames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out/frames")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(TutorialExport, FiguresAtEveryKthCaptionNumberedBySuccess) {
  struct Case {
    size_t captions;
    size_t chosen;
  };
  for (const Case c : {Case{1, 1}, Case{24, 24}, Case{25, 13}, Case{49, 17}}) {
    Export e;
    tarno_lib::testing::open_take(*e.core, captioned(c.captions));
    MockChatServer server([](const Request&) { return chat_reply("# T\n"); });
    auto result = e.run(server);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(e.rendered.size(), c.chosen) << c.captions;
    EXPECT_EQ(result->figures, c.chosen);
    EXPECT_EQ(e.rendered.front(), 4.0);  // the middle of the first caption, 2 to 6 s
    if (c.captions == 25) {
      EXPECT_EQ(e.rendered[1], 12.0);  // the third caption
    }
  }

  Export e;
  e.failing = {1};
  tarno_lib::testing::open_take(*e.core, captioned(3));
  MockChatServer server([](const Request&) { return chat_reply("# T\n"); });
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  auto result = e.run(server);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->figures, 2u);
  EXPECT_EQ(e.frames(), (std::vector<std::string>{"step-01.png", "step-02.png"}));
  EXPECT_EQ(read_text(e.dir / "out/frames/step-02.png").back(), 3);  // the third render
  EXPECT_EQ(log.take_lines(),
            std::vector<std::string>{"tarno_lib::commands: tutorial figure at 8.00s failed: #gpu-unavailable"});
}

TEST(TutorialExport, WritesTheTrimmedAnswerAndItsPageAndAnswersThePaths) {
  Export e;
  Project p = captioned(2);
  p.captions[0].text = "  press <Enter> & wait ";
  tarno_lib::testing::open_take(*e.core, p);
  MockChatServer server([](const Request&) { return chat_reply("\n  # Setup\n\n1. Press <Enter> & wait\n\n  "); });
  auto result = e.run(server);
  ASSERT_TRUE(result) << result.error();

  const auto request = nlohmann::json::parse(server.requests().at(0).body);
  EXPECT_EQ(request["max_tokens"], 4000);
  EXPECT_EQ(request["messages"][0]["content"],
            "You write clear, accurate software tutorials in markdown. No preamble, no closing remark: the reply must "
            "start with a `# ` title and contain only the tutorial.");
  const std::string prompt = request["messages"][1]["content"];
  EXPECT_NE(prompt.find("Write the tutorial in German .\n"), std::string::npos);
  EXPECT_NE(prompt.find("[2.00-6.00] press <Enter> & wait\n"), std::string::npos);

  const fs::path md = e.dir / "out/My-App-Setup.md";
  const fs::path html = e.dir / "out/My-App-Setup.html";
  EXPECT_EQ(read_text(md), "# Setup\n\n1. Press <Enter> & wait");
  EXPECT_NE(read_text(html).find("<p>1. Press &lt;Enter&gt; &amp; wait</p>"), std::string::npos);
  EXPECT_EQ(result_json(*result),
            nlohmann::ordered_json({{"markdown", md.string()}, {"html", html.string()}, {"figures", 2}}).dump());

  // Again into the same folder: the files are replaced.
  MockChatServer other([](const Request&) { return chat_reply("# Other"); });
  ASSERT_TRUE(e.run(other));
  EXPECT_EQ(read_text(md), "# Other");
}

TEST(TutorialExport, FailuresAnswerTheirTextAndKeepTheFigures) {
  {
    Export e;
    MockChatServer server([](const Request&) { return chat_reply("x"); });
    EXPECT_EQ(e.run(server).error(), "#no-recording");
    tarno_lib::testing::open_take(*e.core, Project{});
    EXPECT_EQ(e.run(server).error(), kNoCaptions);
    EXPECT_TRUE(e.rendered.empty());
    EXPECT_TRUE(server.requests().empty());
  }
  const std::pair<Answer, const char*> failures[] = {
      {Answer{.status = 401, .body = "no"}, kAuthFailed},
      {Answer{.status = 500, .body = "down"}, kRequestFailed},
      {chat_reply(" \n "), kBadResponse},
  };
  for (const auto& [answer, error] : failures) {
    Export e;
    tarno_lib::testing::open_take(*e.core, captioned(2));
    MockChatServer server([&](const Request&) { return answer; });
    EXPECT_EQ(e.run(server).error(), error);
    EXPECT_EQ(e.frames().size(), 2u);
    EXPECT_FALSE(fs::exists(e.dir / "out/My-App-Setup.md"));
    EXPECT_FALSE(fs::exists(e.dir / "out/My-App-Setup.html"));
  }
  {
    // The folder cannot be made: the system's own text.
    Export e;
    tarno_lib::testing::open_take(*e.core, captioned(1));
    mirel_testing::write_file(e.dir / "out", "a file");
    MockChatServer server([](const Request&) { return chat_reply("# T"); });
    EXPECT_EQ(e.run(server).error(), mirel_platform::os_error_text(ENOTDIR));
  }
}

}  // namespace
}  // namespace tarno_lib::ai
