#include "mirel_encode/neuquant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace mirel_encode {
namespace {

// The published constants, in colour units instead of fixed point where that changes nothing.
constexpr int kCycles = 100;         // learning cycles: alpha and radius shrink this often
constexpr int kInitAlpha = 1 << 10;  // alpha is kept in 1/1024ths, as published
constexpr int kRadiusBiasShift = 6;  // radius is kept in 1/64ths
constexpr int kRadiusDecrease = 30;  // radius shrinks by 1/30 each cycle
constexpr int kRadBias = 1 << 8;     // neighbourhood weights in 1/256ths of alpha
constexpr double kAlphaRadBias = double(kInitAlpha) * kRadBias;
constexpr double kBeta = 1.0 / 1024.0;  // frequency update
constexpr double kGamma = 1024.0;       // bias update
constexpr int kMinSamples = 503;        // below this every sample is used
constexpr std::array<uint32_t, 4> kPrimes{499, 491, 487, 503};

using Neuron = std::array<double, 4>;

class Network {
 public:
  Network(int size) : m_neurons(size), m_freq(size, 1.0 / size), m_bias(size, 0.0) {
    for (int i = 0; i < size; ++i) m_neurons[i].fill(i * 256.0 / size);
  }

  void learn(std::span<const Rgba8> samples, int factor) {
    const uint32_t count = static_cast<uint32_t>(samples.size());
    if (count == 0) return;
    if (count < kMinSamples) factor = 1;
    const int alpha_decrease = 30 + (factor - 1) / 3;
    const uint32_t steps = count / static_cast<uint32_t>(factor);
    const uint32_t delta = std::max<uint32_t>(steps / kCycles, 1);
    const int size = static_cast<int>(m_neurons.size());

    int alpha = kInitAlpha;
    int radius = (size >> 3) << kRadiusBiasShift;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    std::vector<double> radpower(static_cast<size_t>(std::max(rad, 1)));
    auto weigh = [&] {
      for (int i = 0; i < rad; ++i) radpower[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
    };
    weigh();

    uint32_t step = kPrimes[3];
    for (uint32_t prime : kPrimes) {
      if (count % prime != 0) {
        step = prime;
        break;
      }
    }
    uint64_t pos = 0;
    for (uint32_t i = 0; i < steps;) {
      const Rgba8 p = samples[pos];
      const Neuron target{double(p.r), double(p.g), double(p.b), double(p.a)};
      const int winner = contest(target);
      alter_single(alpha / double(kInitAlpha), winner, target);
      if (rad != 0) alter_neighbours(rad, winner, target, radpower);
      pos = (pos + step) % count;
      ++i;
      if (i % delta == 0) {
        alpha -= alpha / alpha_decrease;
        radius -= radius / kRadiusDecrease;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        weigh();
      }
    }
  }

  std::vector<Rgba8> colours() const {
    std::vector<Rgba8> out;
    out.reserve(m_neurons.size());
    auto channel = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (const Neuron& n : m_neurons) out.push_back({channel(n[0]), channel(n[1]), channel(n[2]), channel(n[3])});
    return out;
  }

 private:
  // Finds the neuron nearest to the target (L1) and the one whose distance less its bias is least;
  // moves every neuron's frequency and bias, and answers the biased winner.
  int contest(const Neuron& target) {
    double best = std::numeric_limits<double>::max();
    double best_biased = best;
    int best_pos = 0;
    int best_biased_pos = 0;
    for (size_t i = 0; i < m_neurons.size(); ++i) {
      const Neuron& n = m_neurons[i];
      const double dist = std::abs(n[0] - target[0]) + std::abs(n[1] - target[1]) + std::abs(n[2] - target[2]) +
                          std::abs(n[3] - target[3]);
      if (dist < best) {
        best = dist;
        best_pos = static_cast<int>(i);
      }
      const double biased = dist - m_bias[i];
      if (biased < best_biased) {
        best_biased = biased;
        best_biased_pos = static_cast<int>(i);
      }
      const double beta_freq = m_freq[i] * kBeta;
      m_freq[i] -= beta_freq;
      m_bias[i] += beta_freq * kGamma;
    }
    m_freq[best_pos] += kBeta;
    m_bias[best_pos] -= kBeta * kGamma;
    return best_biased_pos;
  }

  void alter_single(double alpha, int i, const Neuron& target) {
    Neuron& n = m_neurons[i];
    for (int c = 0; c < 4; ++c) n[c] -= alpha * (n[c] - target[c]);
  }

  void alter_neighbours(int rad, int i, const Neuron& target, const std::vector<double>& radpower) {
    const int size = static_cast<int>(m_neurons.size());
    const int lo = std::max(i - rad, -1);
    const int hi = std::min(i + rad, size);
    int j = i + 1;
    int k = i - 1;
    int m = 1;
    while (j < hi || k > lo) {
      const double a = radpower[m++] / kAlphaRadBias;
      if (j < hi) {
        Neuron& n = m_neurons[j++];
        for (int c = 0; c < 4; ++c) n[c] -= a * (n[c] - target[c]);
      }
      if (k > lo) {
        Neuron& n = m_neurons[k--];
        for (int c = 0; c < 4; ++c) n[c] -= a * (n[c] - target[c]);
      }
    }
  }

  std::vector<Neuron> m_neurons;
  std::vector<double> m_freq;
  std::vector<double> m_bias;
};

int distance(Rgba8 a, Rgba8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da;
}

}  // namespace

NeuQuant::NeuQuant(std::span<const Rgba8> samples, int colours, int sample_factor) {
  Network network(std::clamp(colours, 2, 256));
  network.learn(samples, std::clamp(sample_factor, 1, 30));
  m_colours = network.colours();
  index_by_green();
}

void NeuQuant::refine(std::span<const Rgba8> samples, int rounds) {
  struct Sum {
    uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
  };
  std::vector<Sum> sums(m_colours.size());
  for (int round = 0; round < rounds; ++round) {
    std::fill(sums.begin(), sums.end(), Sum{});
    for (const Rgba8& s : samples) {
      Sum& sum = sums[static_cast<size_t>(nearest(s))];
      sum.r += s.r, sum.g += s.g, sum.b += s.b, sum.a += s.a, ++sum.n;
    }
    bool moved = false;
    for (size_t i = 0; i < m_colours.size(); ++i) {
      const Sum& sum = sums[i];
      if (sum.n == 0) continue;
      const auto mean = [&](uint64_t total) { return static_cast<uint8_t>((total + sum.n / 2) / sum.n); };
      const Rgba8 next{mean(sum.r), mean(sum.g), mean(sum.b), mean(sum.a)};
      moved |= next != m_colours[i];
      m_colours[i] = next;
    }
    if (!moved) break;
    index_by_green();
  }
}

void NeuQuant::index_by_green() {
  m_by_green.resize(m_colours.size());
  std::iota(m_by_green.begin(), m_by_green.end(), uint16_t{0});
  std::stable_sort(m_by_green.begin(), m_by_green.end(),
                   [&](uint16_t a, uint16_t b) { return m_colours[a].g < m_colours[b].g; });
  m_green_start.assign(257, static_cast<uint16_t>(m_by_green.size()));
  for (size_t i = m_by_green.size(); i-- > 0;) m_green_start[m_colours[m_by_green[i]].g] = static_cast<uint16_t>(i);
  for (int g = 255; g >= 0; --g) m_green_start[g] = std::min(m_green_start[g], m_green_start[g + 1]);
}

int NeuQuant::nearest(Rgba8 colour) const {
  // Walk outwards from the entries of the same green; stop a direction once green alone is
  // farther than the best match.
  int best = std::numeric_limits<int>::max();
  int best_index = 0;
  auto consider = [&](uint16_t index) {
    const int d = distance(m_colours[index], colour);
    if (d < best || (d == best && index < best_index)) {
      best = d;
      best_index = index;
    }
  };
  const int count = static_cast<int>(m_by_green.size());
  int up = m_green_start[colour.g];
  int down = up - 1;
  while (up < count || down >= 0) {
    if (up < count) {
      const int dg = m_colours[m_by_green[up]].g - colour.g;
      if (dg * dg > best) {
        up = count;
      } else {
        consider(m_by_green[up++]);
      }
    }
    if (down >= 0) {
      const int dg = colour.g - m_colours[m_by_green[down]].g;
      if (dg * dg > best) {
        down = -1;
      } else {
        consider(m_by_green[down--]);
      }
    }
  }
  return best_index;
}

}  // namespace mirel_encode
