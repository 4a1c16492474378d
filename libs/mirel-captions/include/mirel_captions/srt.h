#pragma once
// SubRip subtitle text: UTF-8 without a byte-order mark, LF line ends.

#include <string>
#include <vector>

#include "mirel_captions/transcript.h"

namespace mirel_captions::whisper {

// "HH:MM:SS,mmm": milliseconds rounded half away from zero, negative and NaN as 0, hours unbounded.
std::string srt_timestamp(double seconds);

// Each cue as its number, its time line, its text and an empty line. A text keeps its own line
// breaks, but blank lines inside it are dropped and "-->" is written as "->", so no text can end a
// cue early or pass for a time line. Cues whose text is left empty are written as given (callers
// skip blank captions).
std::string write_srt(const std::vector<TranscriptSegment>& cues);

}  // namespace mirel_captions::whisper
