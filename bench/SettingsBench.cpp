// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's OCR page on the offscreen platform: filling its list of 135 languages when
// its tab is first chosen, and one check change, which tests every unchecked language against the
// checked ones again. Each is measured up to a synchronous repaint of the dialog. The first
// argument is the models folder: 0 as installed, 1 every model present (each compatibility test
// then looks at the most files). The check change runs with 0 or 6 languages checked besides the
// one toggled. Both should stay well under 50 ms.
//
//   build/bin/settings_bench

#include "app/InterfaceResources.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "controls/CIbTabCtrl.h"
#include "ocr/engine/internal/Models.h"
#include "tests/support/TestSupport.h"
#include "ui/settings/COCRSettingDlg.h"
#include "ui/settings/COCRSettingDlgPage2.h"

#include <QApplication>
#include <QListWidget>
#include <QTabBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using tessavo::COCRSettingDlg;

// Makes every model the engine knows of present (as empty files) while the object lives, when
// `everyModel` is set; otherwise leaves the installed folder in use.
class Models {
public:
  explicit Models(bool everyModel) {
    if (!everyModel) return;
    dir_.emplace();
    for (int code = 0; code <= KOVA::kLastLanguageCode; ++code) {
      const auto language =
          KOVA::internal::FindLanguageModel(static_cast<KOVA::KOVA_LANGUAGE>(code));
      if (!language) continue;
      const std::string model =
          language->model ? language->model : KOVA::internal::ScriptModelName(language->script);
      tessavo::test::WriteFile(dir_->Path() / (model + ".traineddata"), "");
    }
    if (const char* old = std::getenv("TESSDATA_PREFIX")) old_ = old;
    ::setenv("TESSDATA_PREFIX", dir_->Path().c_str(), 1);
  }
  ~Models() {
    if (!dir_) return;
    if (old_)
      ::setenv("TESSDATA_PREFIX", old_->c_str(), 1);
    else
      ::unsetenv("TESSDATA_PREFIX");
  }
  Models(const Models&) = delete;
  Models& operator=(const Models&) = delete;

private:
  std::optional<tessavo::test::TempDir> dir_;
  std::optional<std::string> old_;
};

// The program's resources beside this executable, English, with three stored languages.
struct Setting {
  Setting() {
    resources.LoadLanguageModule(tessavo::lang::kEnglish);
    store.WriteProfileInt(tessavo::kSettingsSection, tessavo::settings::kLanguage,
                          tessavo::lang::kEnglish);
  }
  std::unique_ptr<COCRSettingDlg> OpenDialog() {
    auto dialog = std::make_unique<COCRSettingDlg>(store, resources);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }

  tessavo::InterfaceResources resources;
  tessavo::MemorySettingsStore store;
};

void ChooseTab(COCRSettingDlg& dialog, int index) {
  dialog.TabCtrl().TabBar()->setCurrentIndex(index);
}

// The first unchecked item that a person could check; -1 when there is none.
int FirstCheckable(const QListWidget& list) {
  for (int row = 0; row < list.count(); ++row) {
    const QListWidgetItem& item = *list.item(row);
    if (item.checkState() != Qt::Checked && (item.flags() & Qt::ItemIsEnabled)) return row;
  }
  return -1;
}

void BM_OpenOcrTab(benchmark::State& state) {
  const Models models(state.range(0) != 0);
  Setting setting;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<COCRSettingDlg> dialog = setting.OpenDialog();
    state.ResumeTiming();
    ChooseTab(*dialog, tessavo::COCRSettingDlgPage2::kTabIndex);
    dialog->repaint();
    state.PauseTiming();
    if (dialog->OcrPage().CheckList()->count() != 135) state.SkipWithError("the list is not full");
    dialog.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenOcrTab)->ArgName("every_model")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckChange(benchmark::State& state) {
  const Models models(state.range(0) != 0);
  Setting setting;
  std::unique_ptr<COCRSettingDlg> dialog = setting.OpenDialog();
  ChooseTab(*dialog, tessavo::COCRSettingDlgPage2::kTabIndex);
  QListWidget& list = *dialog->OcrPage().CheckList();
  for (int row = 0; row < list.count(); ++row) list.item(row)->setCheckState(Qt::Unchecked);
  for (int n = 0; n < state.range(1); ++n) {
    const int row = FirstCheckable(list);
    if (row < 0) return state.SkipWithError("too few languages can be checked together");
    list.item(row)->setCheckState(Qt::Checked);
  }
  const int toggled = FirstCheckable(list);
  if (toggled < 0) return state.SkipWithError("no language left to check");
  QListWidgetItem& item = *list.item(toggled);
  for (auto _ : state) {
    item.setCheckState(item.checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    dialog->repaint();
  }
}
BENCHMARK(BM_CheckChange)
    ->ArgNames({"every_model", "checked"})
    ->ArgsProduct({{0, 1}, {0, 6}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // The dialog needs an application object; it draws on the offscreen platform.
  int qtArgc = 3;
  char platform[] = "-platform";
  char offscreen[] = "offscreen";
  char* qtArgv[] = {argv[0], platform, offscreen, nullptr};
  QApplication application(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
