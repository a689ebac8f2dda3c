// Replays the fuzzing corpus as an ordinary test: every file in the given folders once.

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdint>
#include <cstdio>

// The fuzz target linked in supplies this function, so a failing input ends the run here as it
// does under the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse);

int main(int argc, char** argv) {
    int anzahl = 0;
    for (int i = 1; i < argc; ++i) {
        // Subfolders are not entered.
        QDirIterator it(QString::fromLocal8Bit(argv[i]), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray b = f.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                   std::size_t(b.size()));
            ++anzahl;
        }
    }
    std::printf("replayed %d inputs\n", anzahl);
    // Without one replayed input the run fails, so a wrong or empty folder cannot pass as success.
    return anzahl > 0 ? 0 : 1;
}
