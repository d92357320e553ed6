// The air along a flight: the International Standard Atmosphere's layers (ISO 2533:1975; the
// U.S. Standard Atmosphere 1976 agrees with it below 32 km), started from the ground's own
// temperature and pressure when they are known, with water vapour through the virtual temperature.
#pragma once

namespace trajectory {

namespace isa {
inline constexpr double sea_level_temperature = 288.15;  // K
inline constexpr double sea_level_pressure = 101325;     // Pa
inline constexpr double lapse_rate = 0.0065;             // K/m, up to the tropopause
inline constexpr double tropopause = 11000;              // m above sea level; isothermal above
inline constexpr double gas_constant = 287.05287;        // J/(kg·K), dry air
inline constexpr double standard_gravity = 9.80665;      // m/s², the one the layers are defined by
inline constexpr double heat_capacity_ratio = 1.4;       // dry air
// The heights above sea level these layers stand for, m: from the shore of the lowest sea to 20 km,
// where ISO 2533's isothermal layer ends and the air warms again, which they leave out. Far outside
// it their formulas give air no atmosphere has (below, ever denser without bound).
inline constexpr double lowest_altitude = -500;
inline constexpr double highest_altitude = 20'000;
// The speed of sound at sea level, √(γ·R·T₀), m/s: the one Mach numbers are read against when
// no atmosphere is given.
inline constexpr double sea_level_sound_speed = 340.29;
}  // namespace isa

// The ground's air: altitude above sea level (m), temperature (K), pressure (Pa) and relative
// humidity (0 to 1).
struct ground_air {
  double altitude = 0;
  double temperature = isa::sea_level_temperature;
  double pressure = isa::sea_level_pressure;
  double humidity = 0;
};

// Returns the ISA's temperature (K) at the altitude (m above sea level).
double isa_temperature(double altitude);
// Returns the ISA's pressure (Pa) at the altitude.
double isa_pressure(double altitude);
// Returns the ISA's ground at the altitude: its temperature and pressure, dry.
ground_air isa_ground(double altitude);

// Returns the saturation pressure of water vapour over water (Pa) at temperature T (K): Buck's
// equation, A. L. Buck, "New equations for computing vapor pressure and enhancement factor",
// Journal of Applied Meteorology 20 (1981), in the constants of the 1996 revision of his
// hygrometer manual (0.05 % from −40 to 50 °C).
double saturation_vapour_pressure(double T);

// Returns the dynamic viscosity of air (Pa·s) at temperature T (K): Sutherland's law in the form
// and constants of ISO 2533 (β = 1.458e-6 kg/(m·s·K^½), S = 110.4 K).
double air_viscosity(double T);

// The state of the air at one height.
struct air_state_at {
  double density;      // kg/m³
  double sound_speed;  // m/s
  double viscosity;    // Pa·s
};

// Returns the air at height y (m) above the ground: temperature falling from the ground's at the
// ISA's lapse rate up to the tropopause (11 km above sea level) and constant above it, pressure
// in hydrostatic balance with it from the ground's, the ground's relative humidity throughout.
// Humid air is lighter: density p/(R·T_v) with the virtual temperature
// T_v = T/(1 − (e/p)(1 − ε)), ε = 0.621957 the ratio of the gas constants of dry air and vapour;
// the speed of sound √(γ·R·T_v) alike.
air_state_at air_at(const ground_air& ground, double y);

}  // namespace trajectory
