// quorvint-flash-check DIR: measures a headless recording (quorvint --headless --record DIR) for
// photosensitivity and prints, per scene, the worst second's general flashes per second over at
// least a quarter of the screen (on 20 x 20 cells and on single pixels) and its saturated-red
// flashes, and the largest share of the screen that a frame's stripes cover. Every second is a
// window of 70 refreshes, one ending at each refresh. Exit status 0 when every second passes (at
// most three flashes) and no frame's stripes cover more than a quarter of the screen, 1 when
// one fails, 2 when the recording cannot be read.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/HelpText.h"
#include "machine/Machine.h"
#include "tools/art/PngIo.h"
#include "tools/flash/FlashMeasure.h"
#include "tools/flash/Recording.h"

namespace {

namespace fs = std::filesystem;

// Refreshes in one second: 70 at 70.09 Hz.
constexpr int kWindow = int(machine::kRefreshDen / machine::kRefreshNum);

constexpr const char* kUsage =
    "usage: quorvint-flash-check [--seconds] DIR\n"
    "Measures the frames of a recording (quorvint --headless --record DIR) for flashing: in every\n"
    "second, the general and the saturated-red flashes that at least a quarter of the screen\n"
    "shows, on 20 x 20 cells and on single pixels. Prints the worst second of each scene; exits 1\n"
    "when any second has more than three flashes. Also prints the largest share of the screen\n"
    "that one frame's stripes cover (more than five light-dark pairs along rays from the centre)\n"
    "and exits 1 when it is over a quarter. --seconds also prints the figures of every second\n"
    "that ends on a whole second of the recording.\n";

struct SceneReport {
  int scene = 0;
  uint64_t first_us = 0, last_us = 0;
  size_t measured = 0, failing = 0, missing = 0, striped = 0;
  flash::SecondFigures worst;  // the largest of each figure
  double worst_value = -1;     // the worst second: its largest figure
  uint64_t worst_from_us = 0, worst_to_us = 0;
  double stripes = 0;  // the largest share of a frame that stripes cover
};

struct Decoded {
  bool present = false;
  std::string error;
  flash::LinearFrame frame;
  double stripes = 0;
};

Decoded Decode(const fs::path& path) {
  Decoded d;
  std::error_code code;
  if (!fs::exists(path, code)) return d;
  art::PngImage png;
  if (!art::ReadPng(path, png, d.error)) return d;
  d.present = true;
  if (png.kind == art::PngKind::kIndexed) {
    d.frame = flash::FromIndexed(png.width, png.height, png.pixels.data(), png.palette);
  } else if (png.kind == art::PngKind::kGray8) {
    std::vector<uint8_t> grey(768);
    for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = uint8_t(i);
    d.frame = flash::FromIndexed(png.width, png.height, png.pixels.data(), grey);
  } else {
    d.frame = flash::FromRgba(png.width, png.height, png.pixels.data());
  }
  d.stripes = flash::StripeShare(d.frame);
  return d;
}

void PrintTable(const std::vector<SceneReport>& reports) {
  printf(
      "Flashes per second over at least 25 %% of the screen in the worst second of each scene\n");
  printf("(general: 20x20 cells and pixels; saturated red: cells and pixels; limit 3), and the\n");
  printf("largest share of one frame that stripes cover (limit 25 %%):\n\n");
  printf("%-16s %8s  %-17s %6s %6s %6s %6s  %7s %8s\n", "scene", "seconds", "worst second", "cells",
         "pixels", "red c", "red p", "failing", "stripes");
  for (const SceneReport& r : reports) {
    char name[40], worst[40];
    if (r.scene >= 1 && r.scene <= 9) {
      snprintf(name, sizeof name, "%d %s", r.scene, flash::SceneName(r.scene));
    } else {
      snprintf(name, sizeof name, "%s", flash::SceneName(r.scene));
    }
    if (r.measured == 0) {
      printf("%-16s %8.1f  %-17s\n", name, (r.last_us - r.first_us) / 1e6, "not recorded");
      continue;
    }
    snprintf(worst, sizeof worst, "%.2f-%.2f s", r.worst_from_us / 1e6, r.worst_to_us / 1e6);
    printf("%-16s %8.1f  %-17s %6.1f %6.1f %6.1f %6.1f  %6.1fs %6.1f %%\n", name,
           (r.last_us - r.first_us) / 1e6, worst, r.worst.cells, r.worst.pixels, r.worst.red_cells,
           r.worst.red_pixels, r.failing * double(machine::kRefreshNum) / machine::kRefreshDen,
           100 * r.stripes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = hosts::AnswerHelp(argc, argv, kUsage); code >= 0) return code;
  const bool seconds = argc == 3 && std::strcmp(argv[1], "--seconds") == 0;
  if (argc != 2 && !seconds) {
    fputs(kUsage, stderr);
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  std::vector<flash::Refresh> refreshes;
  std::string error;
  if (!flash::ReadRefreshes(dir, refreshes, error)) {
    fprintf(stderr, "quorvint-flash-check: %s\n", error.c_str());
    return 2;
  }

  std::vector<SceneReport> reports;
  std::map<int, size_t> report_of;
  flash::FlashMeter meter(kWindow);
  // The refreshes measured since the last gap: a second is reported under the scene of its
  // middle refresh, so a second across a change of scene counts where most of it lies.
  std::vector<const flash::Refresh*> since;
  size_t measured = 0, failing = 0, missing = 0, striped = 0;
  // Frames are decoded a batch at a time on a few threads and measured in order.
  const size_t threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  const size_t batch = threads * 16;
  std::vector<Decoded> decoded(batch);
  for (size_t start = 0; start < refreshes.size(); start += batch) {
    const size_t end = std::min(refreshes.size(), start + batch);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (size_t i = start + t; i < end; i += threads) {
          decoded[i - start] = Decode(flash::FramePath(dir, refreshes[i].frame));
        }
      });
    }
    for (std::thread& w : workers) w.join();
    for (size_t i = start; i < end; ++i) {
      const flash::Refresh& r = refreshes[i];
      Decoded& d = decoded[i - start];
      if (!d.error.empty()) {
        fprintf(stderr, "quorvint-flash-check: %s\n", d.error.c_str());
        return 2;
      }
      if (!report_of.count(r.scene)) {
        report_of[r.scene] = reports.size();
        SceneReport fresh;
        fresh.scene = r.scene;
        fresh.first_us = fresh.last_us = r.time_us;
        reports.push_back(fresh);
      }
      SceneReport& rep = reports[report_of[r.scene]];
      rep.last_us = r.time_us;
      if (!d.present) {
        ++missing;
        meter.Break();
        since.clear();
        continue;
      }
      rep.stripes = std::max(rep.stripes, d.stripes);
      if (flash::StripesFail(d.stripes)) ++striped;
      const flash::SecondFigures f = meter.Add(d.frame);
      since.push_back(&r);
      const size_t held = std::min(since.size(), size_t(kWindow));
      const flash::Refresh& first = *since[since.size() - held];
      SceneReport& at = reports[report_of[since[since.size() - 1 - held / 2]->scene]];
      ++measured;
      ++at.measured;
      at.worst.cells = std::max(at.worst.cells, f.cells);
      at.worst.pixels = std::max(at.worst.pixels, f.pixels);
      at.worst.red_cells = std::max(at.worst.red_cells, f.red_cells);
      at.worst.red_pixels = std::max(at.worst.red_pixels, f.red_pixels);
      if (f.Worst() > at.worst_value) {
        at.worst_value = f.Worst();
        at.worst_from_us = first.time_us;
        at.worst_to_us = r.time_us;
      }
      if (seconds && held == size_t(kWindow) &&
          r.time_us / 1000000 != since[since.size() - 2]->time_us / 1000000) {
        printf("%7.2f s  %-14s %6.1f %6.1f %6.1f %6.1f%s\n", r.time_us / 1e6,
               flash::SceneName(since[since.size() - 1 - held / 2]->scene), f.cells, f.pixels,
               f.red_cells, f.red_pixels, f.Fails() ? "  fails" : "");
      }
      if (f.Fails()) {
        ++at.failing;
        ++failing;
      }
    }
  }
  PrintTable(reports);
  if (measured == 0) {
    fprintf(stderr, "quorvint-flash-check: %s: no frame pictures to measure\n", dir.c_str());
    return 2;
  }
  if (missing > 0)
    printf("\n%zu refreshes have no picture in the folder and were not measured.\n", missing);
  if (striped > 0) {
    printf("\nFAIL: %zu of %zu frames have stripes over more than a quarter of the screen.\n",
           striped, measured);
  }
  if (failing > 0) {
    printf("\nFAIL: %zu of %zu one-second windows have more than 3 flashes.\n", failing, measured);
  }
  if (striped > 0 || failing > 0) return 1;
  printf(
      "\nPASS: all %zu one-second windows have at most 3 flashes, and no frame's stripes cover\n"
      "more than a quarter of the screen.\n",
      measured);
  return 0;
}
