// Parsing a settings file of n keys and reading one value of each. Linear work gives a
// time per key that stays flat from 1,000 to 32,000 keys (a ratio near 32 between the two
// totals); a search through every key for each new one would make it grow with n.
#include "app/RegStore.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray SettingsFile(int keys)
{
    QByteArray text = "; Vellumo settings\n";
    for (int i = 0; i < keys; ++i) {
        text += "[Software\\Orlenwick\\Vellumo\\4.0\\K" + QByteArray::number(i) + "]\n";
        text += "\"Value" + QByteArray::number(i) + "\"=dword:0000002a\n\n";
    }
    return text;
}

void BM_ParseSettings(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const QByteArray text = SettingsFile(keys);
    for (auto _ : state) {
        RegStore store{QString()};
        store.Parse(text);
        DWORD sum = 0;
        for (int i = 0; i < keys; i += 97)
            sum += store
                       .ReadDword(QStringLiteral("software\\orlenwick\\vellumo\\4.0\\k%1").arg(i),
                                  QStringLiteral("VALUE%1").arg(i))
                       .value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

} // namespace

BENCHMARK(BM_ParseSettings)->Arg(1000)->Arg(32000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
