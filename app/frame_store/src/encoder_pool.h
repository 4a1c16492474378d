#pragma once
// The process-wide frame-encoder pool: built on first use, its workers named "mirel-encode-{i}".

#include <cstddef>
#include <functional>

namespace tarno_lib::frame_store {

// Runs job(0) .. job(count - 1) on the pool and waits for all of them. The calling thread helps.
void run_on_encoder_pool(size_t count, const std::function<void(size_t)>& job);

// Hands job to a worker of the pool and returns at once.
void start_on_encoder_pool(std::function<void()> job);

}  // namespace tarno_lib::frame_store
