// Periodic noise for the art: gradient noise and cellular (distance to scattered points) noise
// on a lattice that wraps after `period` cells, so a texture built from it tiles exactly, plus
// a small integer hash for scattering things.
#pragma once

#include <cstdint>

namespace art {

uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
// A hash as a number in [0, 1).
double HashUnit(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// Gradient noise at (x, y) in lattice units, wrapping every `period` cells; about -1 .. 1.
double Noise(double x, double y, int period, uint32_t seed);
// Octaves of Noise, each at twice the frequency (and twice the period) of the one before and
// `gain` times its amplitude; normalised to about -1 .. 1.
double Fractal(double x, double y, int period, int octaves, uint32_t seed, double gain = 0.5);

struct CellDistances {
  double nearest = 0, second = 0;  // distances to the nearest and second-nearest points
  double edge = 0;                 // distance to the border between the two cells
  uint32_t cell_id = 0;            // a hash of the nearest point's cell
};
// One jittered point per lattice cell, wrapping every `period` cells.
CellDistances Cells(double x, double y, int period, uint32_t seed, double jitter = 0.9);

}  // namespace art
