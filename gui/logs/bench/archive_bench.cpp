// Archive throughput of the collection thread's streaming writer against reading each file
// whole before adding it, over the same 200 MiB tree of log-like text (20 files of 10 MiB in two
// folders), in the same run. Information only: the streaming writer exists for its bounded
// memory, not for speed.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "ColLogThread.h"
#include "ZipArchiveWriter.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"

namespace {

// 20 files of 10 MiB make the 200 MiB that both byte counts are computed from; the ratio's label
// in main() states that size as fixed text, so change them together.
constexpr int kFiles = 20;
constexpr qint64 kFileSize = 10 << 20;

// Builds the tree on the first call and returns the same folder afterwards, so both benchmarks
// read identical input.
const vyra::test::TempDir &Tree()
{
    static vyra::test::TempDir dir("corvalink_archive_bench");
    static bool made = false;
    if (!made) {
        made = true;
        QByteArray text;
        // Whole lines are appended until the block reaches 1 MiB, so it usually ends a few bytes
        // above that.
        for (int i = 0; text.size() < (1 << 20); ++i) {
            text += QByteArray("2026-12-17 12:00:00.") + QByteArray::number(i % 1000) +
                    " [INFO] ShareSession.cpp:" + QByteArray::number(100 + i % 700) + " frame " +
                    QByteArray::number(i * 7919) + " sent, bytes " + QByteArray::number(i % 65536) + "\n";
        }
        for (int f = 0; f < kFiles; ++f) {
            const QString folder = QString::fromStdString(dir.path()) + (f % 2 ? "/tree/log/sub" : "/tree/log");
            QDir().mkpath(folder);
            QFile out(folder + QStringLiteral("/app%1.log").arg(f));
            out.open(QIODevice::WriteOnly);
            // The block rarely divides the file size evenly, so the tenth write is cut to what is
            // left and each file is exactly 10 MiB.
            for (qint64 n = 0; n < kFileSize; n += text.size()) {
                out.write(text.constData(), qMin<qint64>(text.size(), kFileSize - n));
            }
        }
    }
    return dir;
}

QString TreeRoot() { return QString::fromStdString(Tree().path()) + QStringLiteral("/tree"); }
// Lies beside "tree", not in it, so an archive never becomes part of its own input.
QString Archive() { return QString::fromStdString(Tree().path()) + QStringLiteral("/out.zip"); }

void BM_Streaming(benchmark::State &state)
{
    ColLogThread thread;
    for (auto _ : state) {
        ZipArchiveWriter writer(Archive());
        // Called directly on the benchmark's thread; the collection thread is never started, so
        // its start-up is not timed.
        thread.zipWriter(&writer, TreeRoot(), QString());
        writer.close();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

// Each file read into memory whole, then added.
void BM_WholeFile(benchmark::State &state)
{
    const QString root = TreeRoot();
    for (auto _ : state) {
        ZipArchiveWriter writer(Archive());
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // The name is taken relative to the root, e.g. "log/sub/app1.log"; the file's full 10
            // MiB is in memory during the call.
            writer.addFile(QDir(root).relativeFilePath(path), f.readAll());
        }
        writer.close();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

// The fixed count becomes part of the reported name as "/iterations:2", which the PrintRatio
// arguments must match.
BENCHMARK(BM_WholeFile)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Streaming)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    (void)Tree();
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Streaming/iterations:2", "BM_WholeFile/iterations:2",
                        "streaming writer / whole-file reads, 200 MiB tree (time)");
    return 0;
}
