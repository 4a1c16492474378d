#include "tarno_lib/ai/tutorial.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mirel_captions/transcript.h"
#include "mirel_platform/log.h"
#include "mirel_platform/utf8.h"
#include "tarno_lib/export/engine_exports.h"
#include "tarno_lib/export/stills.h"

namespace tarno_lib::ai {
namespace {

namespace fs = std::filesystem;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr CodeRange kNumeric[] = {
#include "mirel_platform/try.h"
#include "numeric_ranges.inc"
};

bool is_numeric(char32_t c) {
  const auto* it = std::upper_bound(std::begin(kNumeric), std::end(kNumeric), c,
                                    [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(kNumeric) && c <= (it - 1)->last;
}

bool stem_char(char32_t c) {
  return mirel_captions::whisper::is_letter(c) || is_numeric(c) || c == ' ' || c == '-' || c == '.' || c == '_';
}

// A figure of this page: a relative address inside frames/, nothing that leaves it or names a host.
bool figure_address(std::string_view src) {
  if (!src.starts_with("frames/") || src.size() == 7 || src.find("..") != std::string_view::npos) return false;
  return std::all_of(src.begin(), src.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '/';
  });
}

// An attribute value: quotes, and the marks the strong and code passes split at, as references.
std::string attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "&quot;";
    } else if (c == '*') {
      out += "&#42;";
    } else if (c == '`') {
      out += "&#96;";
    } else {
      out += c;
    }
  }
  return out;
}

// Pieces between the marks; those in odd positions wrapped in the tag.
std::string wrap_alternate(std::string_view text, std::string_view mark, std::string_view tag) {
  std::string out;
  size_t piece = 0;
  for (size_t start = 0;; ++piece) {
    const size_t at = text.find(mark, start);
    const std::string_view part =
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (piece % 2 == 1) {
      out += fmt::format("<{0}>{1}</{0}>", tag, part);
    } else {
      out += part;
    }
    if (at == std::string_view::npos) break;
    start = at + mark.size();
  }
  return out;
}

std::string images(std::string_view text) {
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t bang = text.find("![", i);
    if (bang == std::string_view::npos) break;
    out += text.substr(i, bang - i);
    const size_t mid = text.find("](", bang + 2);
    const size_t close = mid == std::string_view::npos ? mid : text.find(')', mid + 2);
    if (close != std::string_view::npos) {
      const std::string_view alt = text.substr(bang + 2, mid - bang - 2);
      const std::string_view src = text.substr(mid + 2, close - mid - 2);
      if (figure_address(src)) {
        out += "<img src=\"" + attribute(src) + "\" alt=\"" + attribute(alt) + "\">";
        i = close + 1;
        continue;
      }
    }
    out += "![";
    i = bang + 2;
  }
  out += text.substr(i);
  return out;
}

// The whole file under a temporary name beside it, then renamed over it; the system's error text.
Status write_whole(const fs::path& path, std::string_view bytes) {
  const fs::path temp = fs::path(path).concat(".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail_text(mirel_platform::os_error_text(errno));
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail_text(mirel_platform::os_error_text(error));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail_text(mirel_platform::os_error_text(error));
  }
  return {};
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string markdown_inline_to_html(std::string_view line) {
  const std::string strong = wrap_alternate(images(html_escape(line)), "**", "strong");
  return wrap_alternate(strong, "`", "code");
}

std::string markdown_to_html(std::string_view title, std::string_view markdown) {
  std::string body;
  bool in_code = false;
  bool in_list = false;
  if (markdown.ends_with('\n')) markdown.remove_suffix(1);
  for (size_t start = 0; start <= markdown.size();) {
    const size_t end = std::min(markdown.find('\n', start), markdown.size());
    std::string_view line = markdown.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view t = trim(line);
    if (t.starts_with("```")) {
      body += in_code ? "</code></pre>\n" : "<pre><code>";
      in_code = !in_code;
    } else if (in_code) {
      body += html_escape(line) + "\n";
    } else if (t.starts_with("- ") || t.starts_with("* ")) {
      if (!in_list) body += "<ul>\n";
      in_list = true;
      body += "<li>" + markdown_inline_to_html(t.substr(2)) + "</li>\n";
    } else {
      if (in_list) body += "</ul>\n";
      in_list = false;
      if (t.empty()) {
        body += "\n";
      } else if (t.starts_with("### ")) {
        body += "<h3>" + markdown_inline_to_html(t.substr(4)) + "</h3>\n";
      } else if (t.starts_with("## ")) {
        body += "<h2>" + markdown_inline_to_html(t.substr(3)) + "</h2>\n";
      } else if (t.starts_with("# ")) {
        body += "<h1>" + markdown_inline_to_html(t.substr(2)) + "</h1>\n";
      } else {
        body += "<p>" + markdown_inline_to_html(t) + "</p>\n";
      }
    }
    if (end == markdown.size()) break;
  }
  if (in_code) body += "</code></pre>\n";
  if (in_list) body += "</ul>\n";

  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title>\n"
         "<style>body{font-family:system-ui,sans-serif;max-width:760px;margin:2rem auto;padding:0 "
         "1rem;line-height:1.6;color:#1c1c1e}\n"
         "img{max-width:100%;border-radius:8px;border:1px solid #ddd} "
         "pre{background:#f4f4f5;padding:.8rem;border-radius:8px;overflow:auto}\n"
         "code{background:#f4f4f5;padding:.1rem .3rem;border-radius:4px} li{margin:.3rem 0}</style></head>\n"
         "<body>" +
         body + "</body></html>\n";
}

std::string tutorial_file_stem(std::string_view title) {
  std::string stem;
  bool separator = false;
  for (char32_t c : mirel_platform::decode_utf8_lossy(title)) {
    if (!stem_char(c)) c = U' ';
    if (mirel_captions::whisper::is_white_space(c)) {
      separator = !stem.empty();
      continue;
    }
    std::string bytes;
    mirel_platform::append_utf8(bytes, c);
    if (stem.size() + (separator ? 1 : 0) + bytes.size() > kMaxStemBytes) break;
    if (separator) stem += '-';
    separator = false;
    stem += bytes;
  }
  // A stem of dots alone would name a hidden file or look like a parent folder.
  if (stem.find_first_not_of('.') == std::string::npos) return "tutorial";
  return stem;
}

std::string tutorial_prompt(std::span<const TranscriptEntry> entries, const std::optional<std::string>& target_lang) {
  std::string prompt =
      "Turn this screen-recording transcript into a step-by-step tutorial.\n"
      "Rules: numbered steps in markdown; each step's text explains what the user does and why, in 1-3 sentences; "
      "reference figures exactly as `![step 1](frames/step-01.png)` where one helps; end with a short checklist of "
      "the key outcomes.\n";
  if (target_lang) {
    const std::string_view language = trim(*target_lang);
    if (!language.empty() && language != "auto") prompt += "Write the tutorial in " + *target_lang + ".\n";
  }
  prompt += "\nTranscript (each line: [start-end seconds] spoken text):\n\n";
  for (const auto& entry : entries) prompt += transcript_line(entry);
  return prompt;
}

std::string result_json(const TutorialResult& result) {
  nlohmann::ordered_json out = {{"markdown", result.markdown}, {"html", result.html}, {"figures", result.figures}};
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RenderFigure engine_figures(EngineCore& core, uint64_t generation) {
  auto host = std::make_shared<exports::EngineRenderHost>(core);
  return [host, generation](double t) -> Result<std::vector<uint8_t>> {
    auto png = exports::render_frame_png(*host, t);
    if (png && host->generation() != generation) return fail_text(kNoRecording);
    return png;
  };
}

Result<TutorialResult> export_tutorial(EngineCore& core, const AiConfig& config, const TutorialArgs& args,
                                       RenderFigure render, const ChatTimeouts& timeouts) {
  auto lines = TRY(transcript_lines(core));
  const std::vector<TranscriptEntry>& entries = lines.value;
  if (entries.empty()) return fail_text(kNoCaptions);
  const fs::path frames = args.dir / "frames";
  std::error_code ec;
  fs::create_directories(frames, ec);
  if (ec) return fail_text(mirel_platform::os_error_text(ec.value()));
  const std::string prompt = tutorial_prompt(entries, args.target_lang);

  if (!render) render = engine_figures(core, lines.generation);
  const size_t every = (entries.size() + kMaxFigures - 1) / kMaxFigures;
  TutorialResult result;
  for (size_t i = 0; i < entries.size(); i += every) {
    const double t = (entries[i].start + entries[i].end) * 0.5;
    auto png = render(t);
    if (!png) {
      MLOG_WARN(kTutorialLogTarget, "tutorial figure at {:.2f}s failed: {}", t, png.error());
      continue;
    }
    const fs::path file = frames / fmt::format("step-{:02}.png", result.figures + 1);
    if (write_whole(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))) ++result.figures;
  }

  auto answer = TRY(chat_completion(config,
                                    "You write clear, accurate software tutorials in markdown. No preamble, no closing "
                                    "remark: the reply must start with a `# ` title and contain only the tutorial.",
                                    prompt, 4000, timeouts));
  const std::string_view markdown = trim(answer);
  if (markdown.empty()) return fail_text(kBadResponse);

  const std::string stem = tutorial_file_stem(args.title);
  const fs::path md = args.dir / (stem + ".md");
  const fs::path html = args.dir / (stem + ".html");
  TRY(write_whole(md, markdown));
  TRY(write_whole(html, markdown_to_html(args.title, markdown)));
  result.markdown = md.string();
  result.html = html.string();
  return result;
}

}  // namespace tarno_lib::ai
