// One simulation tick (shell flight and bursts, then every spark) over a pool
// filled to the last slot by Quality 5 bursts.
#include <benchmark/benchmark.h>

#include <memory>

#include "settings/settings_record.h"
#include "shells/burst_patterns.h"
#include "shells/shell_table.h"
#include "sparks/spark_motion.h"
#include "sparks/spark_pool.h"

namespace {

struct Simulation {
  lv::EngineParams params;
  lv::RandomSource random{20260101};
  lv::ShellTable shells;
  lv::SparkPool pool;
};

// Bursts every pattern in turn at Quality 5 until the pool has no free slot,
// with shells in flight for the shell update to move.
std::unique_ptr<Simulation> FullSimulation() {
  auto sim = std::make_unique<Simulation>();
  lv::SettingsRecord settings;
  settings.Quality = 5;
  settings.Flash = 1;
  sim->params = lv::ComputeEngineParams(settings);
  lv::ResetShells(sim->shells);
  lv::ResetSparks(sim->pool);
  for (int i = 0; i < 20; ++i) lv::LaunchShell(sim->shells, sim->random);
  lv::Shell shell;
  shell.pos = {0.0f, 15000.0f, 0.0f};
  for (int32_t pattern = 0; lv::FindFreeSpark(sim->pool) >= 0; pattern = (pattern + 1) % lv::NoBurst) {
    shell.pattern = pattern;
    lv::BurstShell(shell, sim->pool, sim->random, sim->params);
  }
  return sim;
}

void BM_SimulationTickFullPool(benchmark::State& state) {
  const std::unique_ptr<Simulation> full = FullSimulation();
  auto sim = std::make_unique<Simulation>(*full);
  int64_t sparks = 0;
  for (auto _ : state) {
    // Start every tick from the full pool, so sparks that end do not thin it out.
    state.PauseTiming();
    *sim = *full;
    state.ResumeTiming();
    lv::UpdateShells(sim->shells, sim->pool, sim->random, sim->params);
    lv::UpdateSparks(sim->pool, sim->random, sim->params);
    benchmark::DoNotOptimize(sim->pool.sparks[0]);
    sparks += lv::SparkPoolSize;
  }
  state.SetItemsProcessed(sparks);
}
BENCHMARK(BM_SimulationTickFullPool);

// Many ticks in a row from the full pool: the pool thins out as sparks end
// and new shells burst, as on screen.
void BM_SimulationTicksFromFullPool(benchmark::State& state) {
  const std::unique_ptr<Simulation> full = FullSimulation();
  auto sim = std::make_unique<Simulation>(*full);
  for (auto _ : state) {
    state.PauseTiming();
    *sim = *full;
    state.ResumeTiming();
    for (int tick = 0; tick < 100; ++tick) {
      if (tick % 10 == 0) lv::ScheduleLaunch(sim->shells, sim->random, sim->params);
      lv::UpdateShells(sim->shells, sim->pool, sim->random, sim->params);
      lv::UpdateSparks(sim->pool, sim->random, sim->params);
    }
    benchmark::DoNotOptimize(sim->pool.sparks[0]);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SimulationTicksFromFullPool)->Unit(benchmark::kMicrosecond);

}  // namespace
