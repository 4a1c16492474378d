#pragma once
// The NeuQuant neural-network colour quantiser (Dekker, 1994) on four channels: a one-dimensional
// self-organising map of `colours` neurons trained on a sequence of sample pixels.

#include <cstdint>
#include <span>
#include <vector>

namespace mirel_encode {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

class NeuQuant {
 public:
  // Trains on the samples. `colours` is 2..256; `sample_factor` (clamped to 1..30) makes training
  // look at every n-th sample only; fewer than 503 samples always train with factor 1.
  NeuQuant(std::span<const Rgba8> samples, int colours, int sample_factor);

  // The trained colours in the network's order.
  const std::vector<Rgba8>& colour_map() const { return m_colours; }

  // The index of the colour map entry nearest to `colour` (squared distance over all four
  // channels); ties go to the lower index.
  int nearest(Rgba8 colour) const;

  // Rounds of k-means over the samples after training: every colour moves to the mean of the
  // samples nearest to it (a colour no sample is nearest to stays), which lowers the error the
  // map leaves on them; the order of the entries is kept.
  void refine(std::span<const Rgba8> samples, int rounds);

 private:
  void index_by_green();

  std::vector<Rgba8> m_colours;
  // Entry indices sorted by green, and for each green value the first sorted position at or above it.
  std::vector<uint16_t> m_by_green;
  std::vector<uint16_t> m_green_start;
};

}  // namespace mirel_encode
