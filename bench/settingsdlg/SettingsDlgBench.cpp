// Time to open the settings dialog in a warm program: construct all ten pages, show, and
// wait until the window is exposed, then close. Against Qt's own font dialog opened the
// same way in the same run, and the 150 ms budget. Run on an X server
// (scripts/with-xvfb.sh -- build/bin/settingsdlg_bench), or offscreen.
#include "app/Settings.h"
#include "settingsui/SettingsDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QFontDialog>
#include <QTest>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 25;
constexpr double kBudgetMs = 150.0;

double MedianMs(const std::function<void()>& open)
{
    open(); // the first opening loads styles and fonts: the program is warm after it
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        open();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Dialog> void ShowAndClose(Dialog& dialog)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 5000))
        std::fprintf(stderr, "the dialog was never exposed\n");
    dialog.close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppSettings settings;
    ApplyCaptureTemplate(settings);

    const double settingsMs = MedianMs([&] {
        CSettingsDlg dialog(settings, {});
        ShowAndClose(dialog);
    });
    const double fontMs = MedianMs([] {
        QFontDialog dialog;
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        ShowAndClose(dialog);
    });
    std::printf("platform %s, median of %d openings, all ten pages built at opening\n",
                qPrintable(QGuiApplication::platformName()), kRuns);
    std::printf("settings dialog  %7.2f ms  (%.2f of the %.0f ms budget)\n", settingsMs,
                settingsMs / kBudgetMs, kBudgetMs);
    std::printf("Qt font dialog   %7.2f ms  (reference)\n", fontMs);
    std::printf("ratio settings / font dialog: %.2f\n", settingsMs / fontMs);
    return settingsMs < kBudgetMs ? 0 : 1;
}
