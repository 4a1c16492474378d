#pragma once
// The tutorial export: the take's timed transcript goes to the chat-completions service, figures of
// the composed video are rendered at evenly spaced captions, and the folder the user chose gets
// frames/step-NN.png, <stem>.md (the answer) and <stem>.html (made from it here).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/ai/transcript.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::ai {

inline constexpr const char* kTutorialLogTarget = "tarno_lib::commands";
inline constexpr size_t kMaxFigures = 24;
inline constexpr size_t kMaxStemBytes = 200;

// & < > replaced; quotes kept.
std::string html_escape(std::string_view text);
// One line's text: escaped, images (only relative addresses inside frames/), **strong**, `code`.
std::string markdown_inline_to_html(std::string_view line);
// The standalone page: headings, paragraphs, lists and fenced code.
std::string markdown_to_html(std::string_view title, std::string_view markdown);
// Letters, digits, " ", "-", "." and "_" of the title, the words joined by "-", at most 200 bytes;
// "tutorial" when nothing (or only dots) is left.
std::string tutorial_file_stem(std::string_view title);
std::string tutorial_prompt(std::span<const TranscriptEntry> entries, const std::optional<std::string>& target_lang);

struct TutorialArgs {
  std::filesystem::path dir;
  std::string title;
  std::optional<std::string> target_lang;
};

struct TutorialResult {
  std::string markdown;
  std::string html;
  uint32_t figures = 0;
};

// {"markdown": path, "html": path, "figures": n}
std::string result_json(const TutorialResult& result);

// The PNG bytes of the composed frame at a source time.
using RenderFigure = std::function<mirel_platform::Result<std::vector<uint8_t>>(double t)>;
// render_frame_png over the engine; "#no-recording" when another take was opened since `generation`.
RenderFigure engine_figures(EngineCore& core, uint64_t generation);

// The command export_tutorial after the settings and the Engine guard. The figures are written
// before the request and stay when it fails. Blocking: run it on the job pool. Without `render`,
// engine_figures.
mirel_platform::Result<TutorialResult> export_tutorial(EngineCore& core, const AiConfig& config,
                                                       const TutorialArgs& args, RenderFigure render = {},
                                                       const ChatTimeouts& timeouts = {});

}  // namespace tarno_lib::ai
