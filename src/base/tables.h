// The physics tables read from the directory named by SPH_HOME: opacities,
// dust evaporation, gas tables, gap depths and planetesimal heating.  Every
// table is opened for reading only, read with its exact layout and checked
// (record counts and lengths, finite values, increasing axes) before use; a
// missing or damaged table stops the run with a line naming the full path.
#pragma once
#include <string>
#include <string_view>

// The value of SPH_HOME at its full length ("" when unset).
std::string table_home();
// SPH_HOME followed directly by the relative path (no separator added).
std::string table_path(std::string_view relative);

// The opacity tables chosen by the opacity model, then "tables/dusttbl2".
void read_opacity_tables();
// "tables/gasttbl_lowdens", "tables/utbl_lowdens", "tables/molmasstbl_lowdens".
void read_gas_tables();
// "tables/gaptbl".
void read_gap_table();
// "tables/planetesimals", converted to code units.
void read_planetesimal_table();

// Whether the run's options need the gas tables.
bool needs_gas_tables();
// The tables of the run, under the conditions of the pre-run set-up.
void read_physics_tables();
