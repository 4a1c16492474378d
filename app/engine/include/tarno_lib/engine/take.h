#pragma once
// The take open for editing, behind the take lock, and its generation: a number that changes
// whenever another take is installed (or the take is closed), so long work can tell that the take it
// started on is gone.
//
// An edit holds the lock for its whole length:
//     auto locked = core.take.lock();
//     Take* take = locked.take();
//     if (!take) return fail_text(kNoRecording);
// Long work (exports, transcription, estimates) copies what it needs under the lock, lets go, works,
// and writes its result back only onto the take it started on:
//     auto copied = core.take.copy([](const Take& t) { return Inputs{t.project, t.frames}; });
//     if (!copied) return copied.error();            // "#no-recording"
//     ... long work on copied->value ...
//     return core.take.write_back(copied->generation, [&](Take& t) { t.project.captions = ...; });

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "mirel_zoom/camera_path.h"
#include "tarno_lib/engine/locks.h"

namespace mirel_zoom::edit {
struct ProjectPointerTrail;
struct ProjectPlanEvents;
}  // namespace mirel_zoom::edit
namespace tarno_lib::frame_store {
class FrameStore;
}
namespace tarno_lib::camera {
class TakeCamera;
}
namespace tarno_lib::edits {
class UndoHistory;
}

namespace tarno_lib {

// The answer of every take command while no take is open.
inline constexpr const char* kNoRecording = "#no-recording";

struct Take {
  mirel_project::Project project;
  // The undo and redo stacks; made and used by the edit module (empty at install).
  std::shared_ptr<edits::UndoHistory> undo;
  std::optional<mirel_zoom::CameraPath> camera_path;
  // The camera path's pointer spring over the take's events, planned at install and reused by every
  // rebuild of the path.
  std::shared_ptr<const mirel_zoom::edit::ProjectPointerTrail> pointer_trail;
  // What the automatic zoom plan reads of the take's events, gathered at install for plan_zoom_auto.
  std::shared_ptr<const mirel_zoom::edit::ProjectPlanEvents> plan_events;
  // A copy of the project's events for readers outside the lock (seek frames), made when first
  // needed and again only for events other than the ones copied (a take's events do not change
  // once it is made).
  struct SharedEvents {
    const mirel_project::InputEvent* source = nullptr;
    size_t count = 0;
    std::shared_ptr<const std::vector<mirel_project::InputEvent>> copy;
  } shared_events;
  // The screen frames, shared with readers that outlive the lock (exports, seeks).
  std::shared_ptr<frame_store::FrameStore> frames;
  // Performance-counter tick of the take's start; frame and event times count from it.
  int64_t start_tick = 0;
  // The camera track's reader with its picture cache, opened once when first needed and shared by
  // every renderer from then on.
  std::shared_ptr<camera::TakeCamera> camera_track;
};

// What long work copied out, and the generation of the take it came from.
template <class T>
struct TakeCopy {
  T value;
  uint64_t generation = 0;
};

class TakeState {
 public:
  TakeState() = default;
  TakeState(const TakeState&) = delete;
  TakeState& operator=(const TakeState&) = delete;

  // The take lock, held for one edit.
  class Guard {
   public:
    // Null while no take is open.
    Take* take() { return m_state.m_take ? &*m_state.m_take : nullptr; }
    uint64_t generation() const { return m_state.m_generation.load(); }

   private:
    friend class TakeState;
    explicit Guard(TakeState& state) : m_lock(state.m_mutex), m_state(state) {}
    std::unique_lock<EngineMutex> m_lock;
    TakeState& m_state;
  };

  Guard lock() { return Guard(*this); }

  // Replaces the open take (none closes it) and gives it a new generation, which is returned.
  uint64_t install(std::optional<Take> take);
  // The same, running `also()` under the take lock as well: a change that must be seen together
  // with the take (the take folder that goes with it) is made in the same step.
  template <class F>
  uint64_t install(std::optional<Take> take, F&& also) {
    return *install_if(std::move(take), [&] {
      also();
      return true;
    });
  }
  // The same when `allowed()` answers true under the take lock (it may make its change then);
  // none, and nothing changed, when it answers false.
  template <class F>
  std::optional<uint64_t> install_if(std::optional<Take> take, F&& allowed) {
    std::optional<Take> previous;
    uint64_t generation = 0;
    {
      auto locked = lock();
      if (!allowed()) return std::nullopt;
      previous = std::exchange(m_take, std::move(take));
      generation = m_generation.fetch_add(1) + 1;
    }
    // The old take's files and readers are let go outside the lock.
    previous.reset();
    return generation;
  }
  // The generation of the take open now; read without the lock.
  uint64_t generation() const { return m_generation.load(); }
  bool has_take();

  // Runs `copy_out(const Take&)` under the lock; "#no-recording" while no take is open.
  template <class F>
  auto copy(F&& copy_out) -> mirel_platform::Result<TakeCopy<std::invoke_result_t<F, const Take&>>> {
    auto locked = lock();
    const Take* take = locked.take();
    if (!take) return mirel_platform::fail_text(kNoRecording);
    return TakeCopy<std::invoke_result_t<F, const Take&>>{copy_out(*take), locked.generation()};
  }

  // Runs `write(Take&)` under the lock when the take of `generation` is still the open one;
  // "#no-recording" when it is gone. Answers what `write` answers (a Result, a Status or nothing).
  template <class F>
  auto write_back(uint64_t generation, F&& write) {
    using R = std::invoke_result_t<F, Take&>;
    using Answer = std::conditional_t<std::is_void_v<R>, mirel_platform::Status, R>;
    auto locked = lock();
    Take* take = locked.take();
    if (!take || locked.generation() != generation) return Answer(mirel_platform::fail_text(kNoRecording));
    if constexpr (std::is_void_v<R>) {
      write(*take);
      return Answer{};
    } else {
      return write(*take);
    }
  }

 private:
  EngineMutex m_mutex{LockRank::take};
  std::optional<Take> m_take;
  std::atomic<uint64_t> m_generation{1};
};

}  // namespace tarno_lib
