"""Flight paths of a projectile under gravity and air drag: the trajectory command's answers as
NumPy arrays. Units: speed m/s, angle degrees, step s, mass kg, lengths m, area m², air_density
kg/m³, wind and crosswind m/s, gravity m/s², spin rpm, spin_axis degrees, spin_decay s,
altitude m, temperature °C, pressure hPa, humidity %, times s."""

from typing import Dict, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

# A number, or numbers that broadcast as NumPy broadcasts them.
Numbers = Union[float, int, Sequence[float], npt.ArrayLike]
# One column per csv column of the command, and `reason`.
Columns = Dict[str, np.ndarray]

def summary(speed: Numbers, angle: Numbers, step: Numbers, mass: Optional[Numbers] = None, *,
            model: Optional[str] = None, object: Optional[str] = None,
            height: Optional[Numbers] = None, cd: Optional[Numbers] = None,
            diameter: Optional[Numbers] = None, area: Optional[Numbers] = None,
            air_density: Optional[Numbers] = None, wind: Optional[Numbers] = None,
            gravity: Optional[Numbers] = None, tolerance: Optional[Numbers] = None,
            crosswind: Optional[Numbers] = None, spin: Optional[Numbers] = None,
            spin_axis: Optional[Numbers] = None, spin_decay: Optional[Numbers] = None,
            cl: Optional[Numbers] = None, altitude: Optional[Numbers] = None,
            temperature: Optional[Numbers] = None, pressure: Optional[Numbers] = None,
            humidity: Optional[Numbers] = None, mass_override: bool = False,
            jobs: Optional[int] = None) -> Columns:
    """One row per launch (arguments broadcast elementwise) and model: model, speed (m/s),
    angle (°), step (s), mass (kg), points, flight_time (s), range (m), apex_x (m), apex_y (m),
    apex_time (s), impact_speed (m/s), impact_angle (° below), range_error (m), then the row's
    conditions (empty or NaN where its model does not take one): ball, cd, diameter (m),
    area (m²), air_density (kg/m³), altitude (m), height (m), wind (m/s), crosswind (m/s),
    gravity (m/s²), spin (rpm); and reason."""

def sweep(speed: Numbers, angle: Numbers, step: Numbers, mass: Optional[Numbers] = None, *,
          model: Optional[str] = None, object: Optional[str] = None,
          height: Optional[float] = None, cd: Optional[float] = None,
          diameter: Optional[float] = None, area: Optional[float] = None,
          air_density: Optional[float] = None, wind: Optional[float] = None,
          gravity: Optional[float] = None, tolerance: Optional[float] = None,
          crosswind: Optional[float] = None, spin: Optional[float] = None,
          spin_axis: Optional[float] = None, spin_decay: Optional[float] = None,
          cl: Optional[float] = None, altitude: Optional[float] = None,
          temperature: Optional[float] = None, pressure: Optional[float] = None,
          humidity: Optional[float] = None, mass_override: bool = False,
          jobs: Optional[int] = None) -> Columns:
    """Every combination of speed, angle, step and mass (an outer product, speed slowest, mass
    fastest, then model), as the command's sweep; the conditions are single numbers."""

def best(speed: Numbers, step: Numbers, mass: Optional[Numbers] = None, *,
         model: Optional[str] = None, object: Optional[str] = None,
         height: Optional[Numbers] = None, cd: Optional[Numbers] = None,
         diameter: Optional[Numbers] = None, area: Optional[Numbers] = None,
         air_density: Optional[Numbers] = None, wind: Optional[Numbers] = None,
         gravity: Optional[Numbers] = None, tolerance: Optional[Numbers] = None,
         crosswind: Optional[Numbers] = None, spin: Optional[Numbers] = None,
         spin_axis: Optional[Numbers] = None, spin_decay: Optional[Numbers] = None,
         cl: Optional[Numbers] = None, altitude: Optional[Numbers] = None,
         temperature: Optional[Numbers] = None, pressure: Optional[Numbers] = None,
         humidity: Optional[Numbers] = None, mass_override: bool = False,
         jobs: Optional[int] = None) -> Columns:
    """The angle of longest range for each launch (broadcast elementwise) and model, with its
    summary; columns as summary's."""

def aim(distance: Numbers, step: Numbers, mass: Optional[Numbers] = None, *,
        speed: Optional[Numbers] = None, angle: Optional[Numbers] = None,
        target_height: Optional[Numbers] = None,
        model: Optional[str] = None, object: Optional[str] = None,
        height: Optional[Numbers] = None, cd: Optional[Numbers] = None,
        diameter: Optional[Numbers] = None, area: Optional[Numbers] = None,
        air_density: Optional[Numbers] = None, wind: Optional[Numbers] = None,
        gravity: Optional[Numbers] = None, tolerance: Optional[Numbers] = None,
        crosswind: Optional[Numbers] = None, spin: Optional[Numbers] = None,
        spin_axis: Optional[Numbers] = None, spin_decay: Optional[Numbers] = None,
        cl: Optional[Numbers] = None, altitude: Optional[Numbers] = None,
        temperature: Optional[Numbers] = None, pressure: Optional[Numbers] = None,
        humidity: Optional[Numbers] = None, mass_override: bool = False,
        jobs: Optional[int] = None) -> Columns:
    """The angles (given speed) or the speed (given angle) that put the path through the target
    at distance (m) and target_height (m); summary's columns, then solution, miss (m), meets."""

def accuracy(speed: float, angle: float, mass: Optional[float] = None, *,
             model: Optional[str] = None, object: Optional[str] = None,
             height: Optional[float] = None, cd: Optional[float] = None,
             diameter: Optional[float] = None, area: Optional[float] = None,
             air_density: Optional[float] = None, wind: Optional[float] = None,
             gravity: Optional[float] = None, tolerance: Optional[float] = None,
             crosswind: Optional[float] = None, spin: Optional[float] = None,
             spin_axis: Optional[float] = None, spin_decay: Optional[float] = None,
             cl: Optional[float] = None, altitude: Optional[float] = None,
             temperature: Optional[float] = None, pressure: Optional[float] = None,
             humidity: Optional[float] = None, mass_override: bool = False) -> Columns:
    """Range and apex errors for steps 0.1 to 0.0001 (s): model, step, range, range_error,
    apex_error, order, reason; for air alone: model, tolerance, range, range_error, evaluations,
    reason."""

def path(speed: float, angle: float, step: float, mass: Optional[float] = None, *,
         model: Optional[str] = None, object: Optional[str] = None,
         height: Optional[float] = None, cd: Optional[float] = None,
         diameter: Optional[float] = None, area: Optional[float] = None,
         air_density: Optional[float] = None, wind: Optional[float] = None,
         gravity: Optional[float] = None, tolerance: Optional[float] = None,
         crosswind: Optional[float] = None, spin: Optional[float] = None,
         spin_axis: Optional[float] = None, spin_decay: Optional[float] = None,
         cl: Optional[float] = None, altitude: Optional[float] = None,
         temperature: Optional[float] = None, pressure: Optional[float] = None,
         humidity: Optional[float] = None, mass_override: bool = False) -> Columns:
    """The points of one launch's path for each model: model, t (s), x (m), y (m), z (m, to the
    right), from the launch
    point to the landing, and reason ("" there); a model without a path has one row of NaN and
    its reason."""
