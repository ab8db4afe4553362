// The simulation's fields as NumPy arrays over their own memory: a[i, j] is cell (i, j), i the
// row upwards on screen, j the column, so the arrays are strided views of fields that store i
// fastest. An array keeps its memory alive past a grid change, which gives the session new
// fields it no longer aliases.
#pragma once

#include <pybind11/numpy.h>

#include <memory>

#include "simulation_session.h"

enum class FieldName { Density, U, V, DensitySource, USource, VSource, Obstacles };

pybind11::array field_array(const std::shared_ptr<SimulationSession>& session, FieldName name);
