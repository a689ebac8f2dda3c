/*
 * Runs the file commands of dateibefehle, and the dateisystem calls beneath them, against real
 * files in a temporary folder made fresh for each test row. A typical test writes known records,
 * runs one command, then compares the whole content, the mode and the list of files, so that a
 * stray work file fails it as surely as a wrong byte. The failure tests take the number of file
 * calls from one good run and make each call fail in turn; that fault switch is shared state, so
 * init and cleanup both turn it off. Platte lends folders on other file systems, and geteilteBytes
 * asks the system whether blocks are shared.
 */
#include "Fixtures.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/Sicherungen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace fixture;

namespace {

// The deleted record sits at index 1, not at the end, so a compaction has to move the three
// records behind it; cutting the file short would not give the right result.
QByteArray fuenfMitEinemGeloeschten() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")), geloescht(QStringLiteral("r1")),
                  satz(QStringLiteral("A"), QStringLiteral("r2")),
                  satz(QStringLiteral("B"), QStringLiteral("r3")),
                  satz(QStringLiteral("B"), QStringLiteral("r4"))});
}

// The expected outcome for the five records above: r0, r2, r3, r4 in their old order. It is
// spelled out rather than filtered from the input, so a mistake cannot hide in both.
QByteArray verdichtet() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")),
                  satz(QStringLiteral("A"), QStringLiteral("r2")),
                  satz(QStringLiteral("B"), QStringLiteral("r3")),
                  satz(QStringLiteral("B"), QStringLiteral("r4"))});
}

// Turns the outcome into a number, which can be compared directly and handed back out of
// alsNutzer. Only EAFehler is caught; another OrvFehler passes through to the caller. 0 also
// covers a file reported as Leer, since the return value is dropped.
int verdichteCode(const QString& pfad) {
    TSatz s{};
    try {
        dateibefehle::verdichten(pfad, s);
    } catch (const EAFehler& e) {
        return e.code();
    }
    return 0;
}

// The mask cuts off the file type and keeps the permission bits with setuid, setgid and sticky:
// 0100640 becomes 0640. st starts zeroed, so a path that cannot be examined reads as 0. stat
// follows links, so the mode is that of the target.
mode_t rechte(const QString& pfad) {
    struct stat st {};
    ::stat(QFile::encodeName(pfad).constData(), &st);
    return st.st_mode & 07777;
}

// Runs a program, its output discarded; true when it ran and succeeded.
bool ausfuehren(const QString& programm, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(programm, args);
    // waitForFinished is also false when the program could not be started or runs longer than a
    // minute. The exit code means something only after a normal exit, hence the check of
    // exitStatus before it.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A folder on one kind of file system: "ordner" the test's own (whatever holds it), "tmpfs"
// (which shares no blocks between files) or "btrfs" in an image file (which does). A mounted
// one goes with the object; `grund` says why one could not be had.
class Platte {
public:
    // Each way of failing returns early with grund set and m_ordner still empty, which is how da()
    // tells the two outcomes apart. Any word other than "ordner" and "tmpfs" takes the btrfs
    // branch.
    explicit Platte(const QString& art) {
        if (art == QStringLiteral("ordner")) {
            m_ordner = m_dir.path();
            return;
        }
        if (::geteuid() != 0) {
            grund = QStringLiteral("mounting a file system needs root (CI runs as root)");
            return;
        }
        const QString ziel = m_dir.filePath(QStringLiteral("platte"));
        QDir().mkpath(ziel);
        if (art == QStringLiteral("tmpfs")) {
            if (::mount("tmpfs", QFile::encodeName(ziel).constData(), "tmpfs", 0, "size=64m") !=
                0) {
                grund = QStringLiteral("no tmpfs can be mounted here");
                return;
            }
        } else {
            // With a list of folders given, findExecutable looks only there and not in PATH, which
            // for many users leaves the sbin folders out.
            const QString mkfs = QStandardPaths::findExecutable(
                QStringLiteral("mkfs.btrfs"),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
            if (mkfs.isEmpty()) {
                grund = QStringLiteral("mkfs.btrfs is not installed");
                return;
            }
            const QString bild = m_dir.filePath(QStringLiteral("btrfs.img"));
            QFile f(bild);
            // 256 << 20 is 268435456 bytes, 256 MiB. resize only sets the length, so on a file
            // system with sparse files the image takes up little until btrfs writes to it.
            if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(256) << 20))
                qFatal("cannot make the image file");
            f.close();
            // The second program runs only if the first succeeded. The loop option lets mount
            // treat the plain image file as a block device.
            if (!ausfuehren(mkfs, {QStringLiteral("-q"), bild}) ||
                !ausfuehren(QStringLiteral("mount"),
                            {QStringLiteral("-o"), QStringLiteral("loop"), bild, ziel})) {
                grund = QStringLiteral("no btrfs can be made and mounted here");
                return;
            }
        }
        // Set only once a mount has succeeded, so the destructor never tries to unmount something
        // that was not mounted.
        m_eingehaengt = ziel;
        m_ordner = ziel;
    }
    ~Platte() {
        if (m_eingehaengt.isEmpty())
            return;
        // A descriptor still open on the mounted file system would keep it busy and make the plain
        // umount fail.
        SatzDatei::hintergrundAbwarten(); // a replaced file closed in the background
        // If it is busy all the same, -l detaches it from the folder tree at once and lets the
        // system finish when the last user closes. Either way m_dir can then remove its folder
        // without reaching into the mount.
        if (!ausfuehren(QStringLiteral("umount"), {m_eingehaengt}))
            ausfuehren(QStringLiteral("umount"), {QStringLiteral("-l"), m_eingehaengt});
    }
    // Two objects with the same m_eingehaengt would both unmount it, so there is no copying.
    Platte(const Platte&) = delete;
    Platte& operator=(const Platte&) = delete;
    // Call this only when da() is true: with an empty m_ordner the name "von.orb" would become
    // "/von.orb", a file in the root folder.
    QString pfad(const QString& name) const { return m_ordner + QLatin1Char('/') + name; }
    bool da() const { return !m_ordner.isEmpty(); }
    // Text for QSKIP; it stays empty when the folder could be had.
    QString grund;

private:
    // Holds the mount point and the image file. As a member it is destroyed after the destructor's
    // body, that is, after the unmount.
    QTemporaryDir m_dir;
    // The folder the tests write to, mounted or not; empty means there is none.
    QString m_ordner;
    // The mount point to undo; empty for "ordner", where nothing is mounted.
    QString m_eingehaengt;
};

// How many bytes of the file share their blocks with another file, as the file system tells
// (FIEMAP); 0 where it cannot tell.
qint64 geteilteBytes(const QString& pfad) {
    const int fd = ::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_CLOEXEC);
    // -1 sets a file that cannot be opened apart from one that shares nothing, which gives 0.
    if (fd < 0)
        return -1;
    // Extents fetched by one call, not a limit on the file: with 300 extents the first round
    // brings 256 and the second the other 44.
    constexpr std::uint32_t hoechstens = 256;
    // The kernel fills in a header followed directly by the extents, so both need one piece of
    // memory. Elements of 64 bits give the alignment the structures need, and the + 1 makes up for
    // the division rounding down.
    std::vector<std::uint64_t> speicher(
        (sizeof(fiemap) + hoechstens * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    qint64 geteilt = 0;
    std::uint64_t ab = 0;
    for (bool letzte = false; !letzte;) {
        // Clears the previous round's answer, so the flags, the count and the reserved fields
        // start at zero for each call.
        std::fill(speicher.begin(), speicher.end(), std::uint64_t(0));
        auto* m = reinterpret_cast<fiemap*>(speicher.data());
        m->fm_start = ab;
        // Asks for all that follows ab. Taking ab off keeps start plus length within the largest
        // offset the call accepts.
        m->fm_length = FIEMAP_MAX_OFFSET - ab;
        // Has the file written out first. Data still waiting in memory may have no blocks assigned
        // yet, and its extents would say nothing about sharing.
        m->fm_flags = FIEMAP_FLAG_SYNC;
        m->fm_extent_count = hoechstens;
        // No extents means an empty file, or only a hole after ab. Without this exit letzte would
        // never become true and the loop would not end. A file system that does not know the call
        // also leaves here, with the sum still 0.
        if (::ioctl(fd, FS_IOC_FIEMAP, m) != 0 || m->fm_mapped_extents == 0)
            break;
        for (std::uint32_t i = 0; i < m->fm_mapped_extents; ++i) {
            const fiemap_extent& e = m->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED)
                geteilt += qint64(e.fe_length);
            // The end of this extent is where the next round starts, so no extent is counted
            // twice.
            ab = e.fe_logical + e.fe_length;
            // Once set it stays set. The kernel marks the file's final extent with this flag,
            // which saves one more empty call.
            letzte = letzte || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
    }
    ::close(fd);
    return geteilt;
}

// Bytes that differ at every place, so that a piece copied to the wrong place shows.
QByteArray muster(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    // 7 * i alone would repeat every 253 bytes; the term i / 251 shifts each repetition. Place 0
    // holds 0 while place 253 holds (1771 + 1) % 253 = 1, and the second 4096-byte block begins
    // with (28672 + 16) % 253 = 99, so swapped blocks show too.
    for (qint64 i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) % 253);
    return b;
}

} // namespace

// Qt Test runs each private slot without parameters as a test. Where a slot of the same name with
// _data exists, it fills a table first and the test runs once per row, with init before and
// cleanup after each row.
class TestDateiBefehle : public QObject {
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // m_dir exists only between init and cleanup, so this is of use only inside a test.
    QString pfad(const QString& name) const { return m_dir->filePath(name); }
    // Everything in the folder, hidden files included: nothing may be left behind.
    QStringList ordnerInhalt() const {
        // Hidden is needed because work files begin with a dot, System because broken links and
        // special files would otherwise be left out. Folders are not listed, so a test may make
        // subfolders without changing what it expects. Sorting by name makes the list comparable
        // with a fixed one.
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private Q_SLOTS:
    void init() {
        dateisystem::fehler::aus();
        // A new folder for each row, so no row sees files, modes or links of the one before.
        m_dir = new QTemporaryDir;
    }
    void cleanup() {
        // A failed check returns from the test at once, perhaps with a fault still armed. cleanup
        // runs even then, and here stops the fault from reaching the next test.
        dateisystem::fehler::aus();
        delete m_dir;
    }

    void existiert() {
        // An empty file counts as existing: what matters is that a regular file is there, not that
        // it holds a record.
        schreibe(pfad(QStringLiteral("da.orb")), {});
        QVERIFY(dateibefehle::existiert(pfad(QStringLiteral("da.orb"))));
        QVERIFY(!dateibefehle::existiert(pfad(QStringLiteral("fehlt.orb"))));
        // A folder with the name of a data file must not pass for one.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ordner.orb")));
        QVERIFY(!dateibefehle::existiert(pfad(QStringLiteral("ordner.orb"))));
        QVERIFY(!dateibefehle::existiert(QString()));
    }

    // "leer" stands for the result Leer, given when there is not one whole record (0 or 100
    // bytes), and the content then stays as it was. A file whose records are all deleted is a
    // different case: it is compacted, down to length 0.
    void verdichten_data() {
        QTest::addColumn<QByteArray>("vorher");
        QTest::addColumn<bool>("leer");
        QTest::addColumn<QByteArray>("nachher");
        QTest::newRow("length 0") << QByteArray() << true << QByteArray();
        QTest::newRow("shorter than a record")
            << QByteArray(100, 'k') << true << QByteArray(100, 'k');
        QTest::newRow("all deleted") << bytes({geloescht(), geloescht()}) << false << QByteArray();
        const QByteArray ohne = bytes({satz(QStringLiteral("A"), QStringLiteral("a")),
                                       satz(QStringLiteral("B"), QStringLiteral("b"))});
        QTest::newRow("none deleted") << ohne << false << ohne;
        QTest::newRow("record 1 of 0..4 deleted")
            << fuenfMitEinemGeloeschten() << false << verdichtet();
    }
    void verdichten() {
        QFETCH(QByteArray, vorher);
        QFETCH(bool, leer);
        QFETCH(QByteArray, nachher);
        const QString p = pfad(QStringLiteral("d.orb"));
        schreibe(p, vorher);
        // A mode that a newly created file would not usually get, so finding 0640 afterwards shows
        // that the mode was carried over.
        QVERIFY(::chmod(QFile::encodeName(p).constData(), 0640) == 0);
        TSatz s{};
        const auto ergebnis = dateibefehle::verdichten(p, s);
        // Compares two truth values, so the rows with false also check that Leer is not reported
        // when there were records.
        QCOMPARE(ergebnis == dateibefehle::Verdichtung::Leer, leer);
        QCOMPARE(lies(p), nachher);
        QCOMPARE(rechte(p), mode_t(0640));
        QCOMPARE(ordnerInhalt(), QStringList{QStringLiteral("d.orb")});
    }

    void verdichtenMitTeilsatzLaesstDateiUnberuehrt() {
        const QString p = pfad(QStringLiteral("teil.orb"));
        // Five whole records and 100 bytes of a sixth. Compacting this could drop or misplace the
        // odd bytes, so the command has to give up with code 100 and leave every byte in place.
        const QByteArray vorher = fuenfMitEinemGeloeschten() + QByteArray(100, 't');
        schreibe(p, vorher);
        QCOMPARE(verdichteCode(p), 100);
        QCOMPARE(lies(p), vorher);
        QCOMPARE(ordnerInhalt(), QStringList{QStringLiteral("teil.orb")});
    }

    // Every file call of the compaction fails in turn, once and from then on: the data file
    // holds the old or the new records, an error is reported whenever it is not the new one,
    // and no work file stays behind after the next start.
    void verdichtenScheitertAnJedemAufruf() {
        const QString p = pfad(QStringLiteral("f.orb"));
        schreibe(p, fuenfMitEinemGeloeschten());
        // Each run makes its copy the same way: into a copies folder it makes first.
        const auto ohneKopien = [&p] { QDir(sicherungen::ordner(p)).removeRecursively(); };
        ohneKopien();
        // A run without faults. It shows that the command works on this input and gives the number
        // of calls that bounds the loops below.
        QCOMPARE(verdichteCode(p), 0);
        const long aufrufe = dateisystem::fehler::aufrufe();
        // Guards the loops: were the calls not counted, the tests below would pass without having
        // tested anything.
        QVERIFY(aufrufe > 5);
        int fehler = 0;
        for (const int nummer : {EIO, ENOSPC}) {
            for (const bool dauerhaft : {false, true}) {
                for (long n = 1; n <= aufrufe; ++n) {
                    schreibe(p, fuenfMitEinemGeloeschten());
                    ohneKopien();
                    // The n-th file call from here on fails with this errno, either that call
                    // alone or every later one too. The lasting kind also hits the command's own
                    // clean-up.
                    dateisystem::fehler::einspeisen(n, nummer, dauerhaft);
                    const int code = verdichteCode(p);
                    // Turned off before the checks, so that reading the file back and tidying up
                    // are not themselves struck by the fault.
                    dateisystem::fehler::aus();
                    const QByteArray jetzt = lies(p);
                    // Old or new content in full is allowed; anything in between, such as a
                    // truncated or mixed file, is not.
                    QVERIFY2(jetzt == fuenfMitEinemGeloeschten() || jetzt == verdichtet(),
                             qPrintable(QStringLiteral("call %1").arg(n)));
                    // Works in one direction only. An error with the new records in place is
                    // accepted, since a call after the replacement may fail; success with the old
                    // records is not.
                    if (jetzt != verdichtet())
                        QVERIFY2(code != 0,
                                 qPrintable(QStringLiteral("success reported, call %1").arg(n)));
                    // A work file that even its removal failed for goes at the next start.
                    dateibefehle::verwaisteArbeitsDateienEntfernen();
                    QCOMPARE(ordnerInhalt(), QStringList{QStringLiteral("f.orb")});
                    fehler += code != 0;
                }
            }
        }
        // There are 4 * aufrufe runs, two error numbers times once or lasting. In each of the four
        // groups one failure may go unreported: with 20 calls, at least 76 of the 80 runs must
        // give an error. This also proves that the faults really strike.
        QVERIFY(fehler >= 4 * (aufrufe - 1));
    }

    void verdichtenInSchreibgeschuetztemOrdner() {
        const QString ordner = pfad(QStringLiteral("zu"));
        QVERIFY(QDir().mkpath(ordner));
        const QString p = ordner + QStringLiteral("/z.orb");
        schreibe(p, fuenfMitEinemGeloeschten());
        // The file itself is writable for everyone, so only the folder's 0555 can be what stops
        // the command.
        QVERIFY(::chmod(QFile::encodeName(p).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0555) == 0);
        // QTemporaryDir makes its folder accessible to its owner alone; without this the other
        // user could not even reach the file, and the test would see the wrong refusal.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
        // Run as another user because root is not held back by permission bits.
        QCOMPARE(alsNutzer([&] { return verdichteCode(p); }), 5);
        QCOMPARE(lies(p), fuenfMitEinemGeloeschten());
        QCOMPARE(QDir(ordner).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("z.orb")});
        // Gives the write permission back, without which an ordinary user could not empty the
        // folder when the test's own folder is removed.
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0755) == 0);
    }

    // Every whole-file replacement of a data file reached through a symbolic link replaces the
    // link's target: the link stays a link, and no second copy of the data appears.
    void ersetzenFolgtSymlink_data() {
        QTest::addColumn<QString>("befehl");
        // Each row names a command that the test picks by comparing strings; a new row needs its
        // own branch there, as an unknown word runs kopieren.
        QTest::newRow("compaction") << QStringLiteral("verdichten");
        QTest::newRow("repair") << QStringLiteral("reparieren");
        QTest::newRow("append all") << QStringLiteral("anhaengenAlle");
        QTest::newRow("save as onto a link") << QStringLiteral("kopieren");
    }
    void ersetzenFolgtSymlink() {
        QFETCH(QString, befehl);
        QVERIFY(QDir().mkpath(pfad(QStringLiteral("echt"))));
        // The target lies in a different folder from the link, so a command that put its new file
        // beside the link instead of beside the target would be found out.
        const QString ziel = pfad(QStringLiteral("echt/k.orb"));
        const QString link = pfad(QStringLiteral("link.orb"));
        QByteArray inhalt = fuenfMitEinemGeloeschten();
        // A repair needs something to cut off; without the 4 extra bytes geaendert would not be
        // true.
        if (befehl == QStringLiteral("reparieren"))
            inhalt += QByteArray("Rest");
        schreibe(ziel, inhalt);
        QVERIFY(QFile::link(QStringLiteral("echt/k.orb"), link)); // relative, as ln -s makes it
        QByteArray erwartet;
        if (befehl == QStringLiteral("verdichten")) {
            TSatz s{};
            QCOMPARE(dateibefehle::verdichten(link, s), dateibefehle::Verdichtung::Verdichtet);
            erwartet = verdichtet();
        } else if (befehl == QStringLiteral("reparieren")) {
            QVERIFY(dateibefehle::reparieren(link).geaendert);
            erwartet = fuenfMitEinemGeloeschten();
        } else if (befehl == QStringLiteral("anhaengenAlle")) {
            dateibefehle::anhaengenAlle(link,
                                        bytes(satz(QStringLiteral("C"), QStringLiteral("neu"))));
            erwartet = inhalt + bytes(satz(QStringLiteral("C"), QStringLiteral("neu")));
        } else {
            const QString quelle = pfad(QStringLiteral("quelle.orb"));
            // Here the link is the destination rather than the file worked on, so the new content
            // comes from a separate source.
            schreibe(quelle, verdichtet());
            QVERIFY(dateibefehle::kopieren(quelle, link));
            erwartet = verdichtet();
        }
        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget gives the absolute path even for a relative link, hence the comparison
        // with an absolute one.
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(ziel).absoluteFilePath());
        // Read by the target's own name, not through the link, so a new file at the link's place
        // could not stand in for it.
        QCOMPARE(lies(ziel), erwartet);
    }

    // Changes record 0 of `p` through the change of many records, as a view would that showed
    // it as it lies now.
    static void ersterSatzGeaendert(const QString& p) {
        // Lies among the slots but is not run as a test, because it takes a parameter. It reads
        // record 0 as a view would and then hands saetzeAendern the file's identity together with
        // the bytes seen.
        SatzDatei d;
        d.zuweisen(dateibefehle::ersetzungsZiel(p));
        d.setzeNurLesen(true);
        d.oeffnen(SatzDatei::Sperre::Lesen);
        // Taken while the file is open, so it belongs to the very file the record is read from.
        const SatzDatei::Identitaet id = d.identitaet();
        dateibefehle::GezeigterSatz erster{0, {}};
        d.suchen(0);
        d.lesen(erster.bytes);
        // The reader, and its read lock with it, is gone before the command works on the same
        // file.
        d.schliessen();
        // Flipping the lowest bit of byte 5 changes the record whatever it held before, so the
        // file is certain to differ afterwards.
        const dateibefehle::Mengenaenderung m = dateibefehle::saetzeAendern(
            p, id, {erster}, [](std::size_t, TSatz& s) { reinterpret_cast<char*>(&s)[5] ^= 1; });
        // An entry here would mean that a record no longer matched the bytes shown. Nobody else
        // touches the file, so there may be none.
        QVERIFY(m.abweichend.empty());
    }

    // A data file with a second name (a hard link) is not replaced: the new file would bear one
    // name only, and the other would go on showing the old records. Refused before anything is
    // written, through a symbolic link too.
    void hartVerknuepftWirdNichtGeteilt_data() {
        QTest::addColumn<QString>("befehl");
        QTest::addColumn<bool>("ueberSymlink");
        QTest::newRow("compaction") << QStringLiteral("verdichten") << false;
        QTest::newRow("repair") << QStringLiteral("reparieren") << false;
        QTest::newRow("append all") << QStringLiteral("anhaengenAlle") << false;
        QTest::newRow("change of many") << QStringLiteral("saetzeAendern") << false;
        QTest::newRow("compaction through a symlink") << QStringLiteral("verdichten") << true;
    }
    void hartVerknuepftWirdNichtGeteilt() {
        QFETCH(QString, befehl);
        QFETCH(bool, ueberSymlink);
        const QString p = pfad(QStringLiteral("k.orb"));
        const QString zweiter = pfad(QStringLiteral("zweiter.orb"));
        // Without the refusal, each command would succeed on this content.
        QByteArray inhalt = fuenfMitEinemGeloeschten();
        if (befehl == QStringLiteral("reparieren"))
            inhalt += QByteArray(100, 'x');
        schreibe(p, inhalt);
        // Brings the file's link count to 2, the number the message has to mention.
        QVERIFY(::link(QFile::encodeName(p).constData(), QFile::encodeName(zweiter).constData()) ==
                0);
        QString genannt = p;
        if (ueberSymlink) {
            // The command now gets the link's name. The message must repeat that name, the one the
            // user gave, and not the path behind it.
            genannt = pfad(QStringLiteral("link.orb"));
            QVERIFY(QFile::link(QStringLiteral("k.orb"), genannt));
        }
        // Stays empty if the command does not refuse, and the search for the texts below then
        // fails.
        QString gemeldet;
        try {
            TSatz s{};
            if (befehl == QStringLiteral("verdichten"))
                dateibefehle::verdichten(genannt, s);
            else if (befehl == QStringLiteral("reparieren"))
                dateibefehle::reparieren(genannt);
            else if (befehl == QStringLiteral("saetzeAendern"))
                ersterSatzGeaendert(genannt);
            else
                dateibefehle::anhaengenAlle(
                    genannt, bytes(satz(QStringLiteral("C"), QStringLiteral("neu"))));
        } catch (const EAFehler& e) {
            // The refusal must be a plain OrvFehler, not a failed file operation. EAFehler derives
            // from OrvFehler, so its handler has to come first or the other would take it.
            QFAIL(qPrintable(e.meldung()));
        } catch (const OrvFehler& e) {
            gemeldet = e.meldung();
        }
        QVERIFY2(gemeldet.contains(genannt) && gemeldet.contains(QStringLiteral("2 Namen")) &&
                     gemeldet.contains(QStringLiteral("alten Inhalt")),
                 qPrintable(gemeldet));
        // Both names are read, since a replacement would leave them with different contents: new
        // under one, old under the other.
        QCOMPARE(lies(p), inhalt);
        QCOMPARE(lies(zweiter), inhalt);
        QStringList erwartet{QStringLiteral("k.orb"), QStringLiteral("zweiter.orb")};
        // Index 1 keeps the list sorted as ordnerInhalt returns it: k.orb, link.orb, zweiter.orb.
        if (ueberSymlink)
            erwartet.insert(1, QStringLiteral("link.orb"));
        QCOMPARE(ordnerInhalt(), erwartet);
    }

    // A replaced file keeps its extended attributes, its ACL (one entry for "nobody") among them,
    // whichever command replaces it.
    void ersetzenBehaeltAttribute_data() {
        QTest::addColumn<QString>("befehl");
        QTest::newRow("compaction") << QStringLiteral("verdichten");
        QTest::newRow("repair") << QStringLiteral("reparieren");
        QTest::newRow("append all") << QStringLiteral("anhaengenAlle");
        QTest::newRow("change of many") << QStringLiteral("saetzeAendern");
        QTest::newRow("an output replaced") << QStringLiteral("schreibeSicher");
    }
    void ersetzenBehaeltAttribute() {
        QFETCH(QString, befehl);
        const QString p = pfad(QStringLiteral("a.orb"));
        QByteArray inhalt = fuenfMitEinemGeloeschten();
        if (befehl == QStringLiteral("reparieren"))
            inhalt += QByteArray(100, 'x');
        schreibe(p, inhalt);
        const QByteArray n = QFile::encodeName(p);
        QVERIFY(::chmod(n.constData(), 0640) == 0);
        // The length 6 is that of "Keller" without its closing zero byte. A file system without
        // such attributes cannot run this test, so it is skipped rather than failed.
        if (::setxattr(n.constData(), "user.orv.herkunft", "Keller", 6, 0) != 0)
            QSKIP("the test folder's file system keeps no user attributes");
        // The fields take 2 + 2 + 4 bytes with no gap between them, so the array can be copied
        // byte for byte into the attribute.
        struct Eintrag {
            quint16 art;
            quint16 rechte;
            quint32 id;
        };
        // The system's form of "u::rw-,u:nobody:r--,g::r--,m::r--,o::---".
        const Eintrag eintraege[] = {{0x01, 6, quint32(-1)},
                                     {0x02, 4, 65534},
                                     {0x04, 4, quint32(-1)},
                                     {0x10, 4, quint32(-1)},
                                     {0x20, 0, quint32(-1)}};
        QByteArray acl;
        // The attribute starts with this version word, followed by the entries: 4 + 5 * 8 = 44
        // bytes in all. The system accepts the entries only in the order of their kinds, so they
        // must not be rearranged. An id of -1 marks an entry that names no particular user or
        // group.
        const quint32 version = 2;
        acl.append(reinterpret_cast<const char*>(&version), sizeof version);
        acl.append(reinterpret_cast<const char*>(eintraege), sizeof eintraege);
        if (::setxattr(n.constData(), "system.posix_acl_access", acl.constData(),
                       std::size_t(acl.size()), 0) != 0)
            QSKIP("the test folder's file system keeps no ACLs");
        const auto attribut = [](const QByteArray& datei, const char* name) {
            QByteArray wert(4096, '\0');
            // A negative length means the attribute is missing or cannot be read; the caller then
            // gets an empty array.
            const ssize_t l = ::getxattr(datei.constData(), name, wert.data(), 4096);
            return l < 0 ? QByteArray() : wert.left(l);
        };
        // The comparison later uses what the system returns now, not the bytes handed to it, so it
        // does not depend on the form in which the system gives the list back.
        const QByteArray aclVorher = attribut(n, "system.posix_acl_access");
        // Without this, a list that was never stored would compare equal to one that was lost.
        QVERIFY(!aclVorher.isEmpty());

        TSatz s{};
        if (befehl == QStringLiteral("verdichten"))
            dateibefehle::verdichten(p, s);
        else if (befehl == QStringLiteral("reparieren"))
            QVERIFY(dateibefehle::reparieren(p).geaendert);
        else if (befehl == QStringLiteral("anhaengenAlle"))
            dateibefehle::anhaengenAlle(p, bytes(satz(QStringLiteral("C"), QStringLiteral("neu"))));
        else if (befehl == QStringLiteral("saetzeAendern"))
            ersterSatzGeaendert(p);
        else
            dateibefehle::schreibeSicher(
                p, [](const dateibefehle::Schreiber& w) { w(QByteArrayLiteral("neu")); });
        // Proves that the command really wrote; on an untouched file the attributes would survive
        // without any effort.
        QVERIFY(lies(p) != inhalt);
        QCOMPARE(attribut(n, "user.orv.herkunft"), QByteArray("Keller"));
        QCOMPARE(attribut(n, "system.posix_acl_access"), aclVorher);
        // With an ACL in place the middle digit shows the mask entry, here 4, so the owner's 6,
        // the mask's 4 and the others' 0 give 0640 again.
        QCOMPARE(rechte(p), mode_t(0640));
    }

    // a new one away is refused before anything changes.
    void ersetzenBehaeltBesitzer() {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString p = pfad(QStringLiteral("fremd.orb"));
        schreibe(p, fuenfMitEinemGeloeschten());
        const QByteArray n = QFile::encodeName(p);
        // Root runs the compaction but does not own the file. A new file belongs to whoever
        // creates it, so the owner and group must be set on it by the command.
        QVERIFY(::chown(n.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(n.constData(), 0640) == 0);
        QCOMPARE(verdichteCode(p), 0);
        struct stat st {};
        QVERIFY(::stat(n.constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), 65534);
        QCOMPARE(int(st.st_gid), 65534);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(lies(p), verdichtet());

        // Root's file in a folder everyone may write, compacted by "nobody".
        const QString r = pfad(QStringLiteral("geteilt.orb"));
        schreibe(r, fuenfMitEinemGeloeschten());
        QVERIFY(::chmod(QFile::encodeName(r).constData(), 0666) == 0);
        // With the file at 0666 and the folder at 0777, "nobody" may read, write and even swap the
        // file, but could not give the new one back to root. That alone has to be reason enough to
        // refuse.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
        // Only a number comes back from the other user, so each outcome has its own: 0 replaced, 1
        // refused for the expected reason, 3 a failed file operation, 4 some other refusal.
        QCOMPARE(alsNutzer([&] {
                     TSatz s{};
                     try {
                         dateibefehle::verdichten(r, s);
                     } catch (const EAFehler&) {
                         return 3;
                     } catch (const OrvFehler& e) {
                         return e.meldung().contains(QStringLiteral("gehört einem anderen "
                                                                    "Benutzer"))
                                    ? 1
                                    : 4;
                     }
                     return 0;
                 }),
                 1);
        QCOMPARE(lies(r), fuenfMitEinemGeloeschten());
        // The owner is still root, so the file was not quietly swapped for one belonging to
        // "nobody".
        QVERIFY(::stat(QFile::encodeName(r).constData(), &st) == 0);
        QCOMPARE(int(st.st_uid), 0);
        QCOMPARE(ordnerInhalt(),
                 (QStringList{QStringLiteral("fremd.orb"), QStringLiteral("geteilt.orb")}));
    }

    // What the user protected stays protected: an output does not replace a file the user may
    // not write (though the folder would let it), and a repair that is refused leaves no copy
    // of the cut bytes behind; the copy it keeps is readable only by whom the file is.
    void geschuetztesBleibtGeschuetzt() {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        // Swapping a file by renaming needs rights on the folder only, not on the file. The open
        // folder therefore leaves the command's own check as the only protection.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
        const QString tabelle = pfad(QStringLiteral("alt.csv"));
        schreibe(tabelle, QByteArrayLiteral("Objekt\r\nAlt\r\n"));
        const QByteArray t = QFile::encodeName(tabelle);
        // "nobody" owns the table and has taken its own write permission away; being the owner
        // must not count as leave to overwrite it.
        QVERIFY(::chown(t.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(t.constData(), 0444) == 0);
        QCOMPARE(alsNutzer([&] {
                     try {
                         dateibefehle::schreibeSicher(tabelle,
                                                      [](const dateibefehle::Schreiber& s) {
                                                          s(QByteArrayLiteral("Objekt\r\nNeu\r\n"));
                                                      });
                     } catch (const EAFehler& e) {
                         // 1 stands for denied access and 2 for any other file error, so the right
                         // result for the wrong reason is noticed.
                         return e.code() == ea::ZugriffVerweigert ? 1 : 2;
                     }
                     return 0;
                 }),
                 1);
        QCOMPARE(lies(tabelle), QByteArrayLiteral("Objekt\r\nAlt\r\n"));

        const QByteArray kaputt = fuenfMitEinemGeloeschten() + QByteArray(100, 'x');
        const QString fremd = pfad(QStringLiteral("root.orb"));
        schreibe(fremd, kaputt);
        // Everyone may write the file, so the refusal comes from the fact that it belongs to root
        // and not from its mode.
        QVERIFY(::chmod(QFile::encodeName(fremd).constData(), 0666) == 0);
        QCOMPARE(alsNutzer([&] {
                     try {
                         dateibefehle::reparieren(fremd);
                     } catch (const OrvFehler&) { // EAFehler included
                         return 1;
                     }
                     return 0;
                 }),
                 1);
        QCOMPARE(lies(fremd), kaputt);
        // No third name: the bytes that a repair sets aside must not be left in the folder when
        // the repair itself is refused.
        QCOMPARE(ordnerInhalt(),
                 (QStringList{QStringLiteral("alt.csv"), QStringLiteral("root.orb")}));

        const QString privat = pfad(QStringLiteral("privat.orb"));
        schreibe(privat, kaputt);
        QVERIFY(::chmod(QFile::encodeName(privat).constData(), 0600) == 0);
        const dateibefehle::Reparatur r = dateibefehle::reparieren(privat);
        QVERIFY(r.geaendert);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(r.restDatei).constData(), &st) == 0);
        // restDatei holds bytes cut from a file that only its owner may read. With the usual mode
        // for new files, others could read them there.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // No output of a command replaces a data file in use, whatever path names it; a device or a
    // folder is not replaced by an output either.
    void ausgabeNieAufDatendatei_data() {
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<QString>("meldung");
        // The rows name the same file in four ways. Comparing paths as text finds only the first;
        // "dot dot" and the symbolic link need the path resolved, and a hard link shows only by
        // the identity of the file itself.
        QTest::newRow("same path")
            << QStringLiteral("d.orb") << QStringLiteral("Datendatei selbst");
        QTest::newRow("dot dot") << QStringLiteral("sub/../d.orb")
                                 << QStringLiteral("Datendatei selbst");
        QTest::newRow("symlink") << QStringLiteral("link.csv")
                                 << QStringLiteral("Datendatei selbst");
        QTest::newRow("hard link")
            << QStringLiteral("hart.csv") << QStringLiteral("Datendatei selbst");
        QTest::newRow("folder") << QStringLiteral("sub") << QStringLiteral("ist ein Ordner");
        // A FIFO of the test's own stands for devices too: a test run as root must never risk
        // replacing a device of the system.
        QTest::newRow("FIFO") << QStringLiteral("sub/rohr")
                              << QStringLiteral("ist keine reguläre Datei");
    }
    void ausgabeNieAufDatendatei() {
        QFETCH(QString, ausgabe);
        QFETCH(QString, meldung);
        const QString d = pfad(QStringLiteral("d.orb"));
        schreibe(d, verdichtet());
        QVERIFY(QDir().mkpath(pfad(QStringLiteral("sub"))));
        QFile::remove(pfad(QStringLiteral("sub/rohr")));
        QVERIFY(::mkfifo(QFile::encodeName(pfad(QStringLiteral("sub/rohr"))).constData(), 0600) ==
                0);
        // Once the links are made, d.orb has a second hard name as well. Both must still be there
        // at the end, which the final list checks.
        QVERIFY(QFile::link(d, pfad(QStringLiteral("link.csv"))));
        QVERIFY(::link(QFile::encodeName(d).constData(),
                       QFile::encodeName(pfad(QStringLiteral("hart.csv"))).constData()) == 0);
        // Only its address is used, as the key under which the data file is registered and later
        // released.
        int halter = 0;
        dateibefehle::datendateiAnmelden(&halter, d);
        const QString ziel = ausgabe.startsWith(QLatin1Char('/')) ? ausgabe : pfad(ausgabe);
        QString gemeldet;
        try {
            dateibefehle::schreibeSicher(ziel, [](const dateibefehle::Schreiber& s) {
                s(QByteArrayLiteral("Nr;Kategorie\r\n"));
            });
        } catch (const OrvFehler& e) {
            gemeldet = e.meldung();
        }
        // Released before the first check, because a failing check returns at once and would leave
        // the address of a dead variable registered.
        dateibefehle::datendateiAbmelden(&halter);
        QVERIFY2(gemeldet.contains(meldung), qPrintable(gemeldet));
        QCOMPARE(lies(d), verdichtet());
        QVERIFY(QFileInfo(pfad(QStringLiteral("link.csv"))).isSymLink());
        QVERIFY(QFileInfo(pfad(QStringLiteral("sub"))).isDir());
        QVERIFY(!QFileInfo(pfad(QStringLiteral("sub/rohr"))).isFile());
        QCOMPARE(ordnerInhalt(), (QStringList{QStringLiteral("d.orb"), QStringLiteral("hart.csv"),
                                              QStringLiteral("link.csv")}));
    }

    // A lock wait follows a holder that gets on with its work (here a work file that grows for
    // twice the wait), says once after a second that it waits, and gives up on one that stops.
    void sperreFolgtFortschritt() {
        const QString p = pfad(QStringLiteral("w.orb"));
        schreibe(p, verdichtet());
        const QByteArray n = QFile::encodeName(p);
        // Start and length are zero, which locks the whole file. The process field must be zero
        // too for the kind of lock used here.
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        const int halter = ::open(n.constData(), O_RDWR | O_CLOEXEC);
        // An OFD lock belongs to the opened file, not to the process. That is why a second open in
        // this same process runs into it; with ordinary process locks the wait would never happen.
        QVERIFY(halter >= 0 && ::fcntl(halter, F_OFD_SETLK, &f) == 0);
        dateisystem::setzeSperrWartezeit(1000);
        // Atomic, so the count holds whichever thread delivers the message.
        std::atomic<int> meldungen{0};
        dateisystem::setzeWarteMeldung([&](const QString& gemeldet) {
            if (gemeldet == QFileInfo(p).canonicalFilePath())
                ++meldungen;
        });
        std::thread arbeit([&] {
            // Stands in for a holder at work: a work file named after the data file, with a
            // leading dot and the ending .orv-arbeit.
            QFile a(pfad(QStringLiteral(".w.orb.x1.orv-arbeit")));
            if (!a.open(QIODevice::WriteOnly))
                return;
            // 12 steps of 200 ms keep the lock for at least 2.4 seconds, more than twice the wait
            // of 1000 ms set above.
            for (int i = 0; i < 12; ++i) {
                a.write(QByteArray(423, 'x'));
                // Without the flush the few bytes would sit in QFile's buffer and the file would
                // not be seen to grow.
                a.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            // The work file goes first and the lock after it, so the waiter gets the lock only
            // once the pretended work is finished.
            a.close();
            a.remove();
            ::close(halter);
        });
        const int fd = ::open(n.constData(), O_RDWR | O_CLOEXEC);
        QElapsedTimer uhr;
        uhr.start();
        const int r = dateisystem::sperren(fd, true);
        const qint64 gewartet = uhr.elapsed();
        // Must come before any check: a failing one returns, and destroying a thread that was not
        // joined ends the whole program.
        arbeit.join();
        QCOMPARE(r, 0);
        // A wait with a fixed end would have given up after about 1000 ms; more than 2000 shows
        // that it was extended while the file grew.
        QVERIFY2(gewartet >= 2000, qPrintable(QString::number(gewartet)));
        QCOMPARE(meldungen.load(), 1);
        ::close(fd);

        // A holder that makes no progress: given up after the wait.
        const int stillerHalter = ::open(n.constData(), O_RDWR | O_CLOEXEC);
        // The same kind of lock again, but this time nothing grows beside the file.
        QVERIFY(::fcntl(stillerHalter, F_OFD_SETLK, &f) == 0);
        const int zweiter = ::open(n.constData(), O_RDWR | O_CLOEXEC);
        uhr.restart();
        QCOMPARE(dateisystem::sperren(zweiter, false), -1);
        QCOMPARE(errno, EAGAIN);
        // A generous upper limit: the wait is 1000 ms, and a slow machine should not fail the
        // test.
        QVERIFY(uhr.elapsed() < 5000);
        ::close(zweiter);
        ::close(stillerHalter);
        dateisystem::setzeSperrWartezeit(5000);
        // The function set above refers to local variables by reference, so it must not stay
        // installed after this test returns.
        dateisystem::setzeWarteMeldung({});
    }

    void kopieren() {
        const QString von = pfad(QStringLiteral("quelle.orb"));
        schreibe(von, fuenfMitEinemGeloeschten());
        // 0604 is unusual enough that the copy can only have it from its source.
        QVERIFY(::chmod(QFile::encodeName(von).constData(), 0604) == 0);
        // A new name, and over an existing file.
        QVERIFY(dateibefehle::kopieren(von, pfad(QStringLiteral("neu.orb"))));
        QCOMPARE(lies(pfad(QStringLiteral("neu.orb"))), fuenfMitEinemGeloeschten());
        QCOMPARE(rechte(pfad(QStringLiteral("neu.orb"))), mode_t(0604));
        schreibe(pfad(QStringLiteral("alt.orb")), QByteArray(5000, 'a'));
        QVERIFY(dateibefehle::kopieren(von, pfad(QStringLiteral("alt.orb"))));
        QCOMPARE(lies(pfad(QStringLiteral("alt.orb"))), fuenfMitEinemGeloeschten());
        // Onto itself, under its own or another spelling of its path.
        QVERIFY(!dateibefehle::kopieren(von, von));
        // The text of the path differs but the file is the same, so the command has to compare
        // files and not strings.
        QVERIFY(!dateibefehle::kopieren(von, m_dir->path() + QStringLiteral("/./quelle.orb")));
        QCOMPARE(lies(von), fuenfMitEinemGeloeschten());
        // A missing target folder is an error and is not created on the way.
        QVERIFY(!dateibefehle::kopieren(von, pfad(QStringLiteral("kein/ordner.orb"))));
        QVERIFY(!dateibefehle::kopieren(pfad(QStringLiteral("fehlt.orb")),
                                        pfad(QStringLiteral("x.orb"))));
        QCOMPARE(ordnerInhalt(), (QStringList{QStringLiteral("alt.orb"), QStringLiteral("neu.orb"),
                                              QStringLiteral("quelle.orb")}));
    }

    void kopierenScheitertAnJedemAufruf() {
        const QString von = pfad(QStringLiteral("q.orb"));
        const QString nach = pfad(QStringLiteral("z.orb"));
        // Old content that cannot be mistaken for records, so each run shows clearly which of the
        // two the target holds.
        const QByteArray alt(3000, 'z');
        schreibe(von, fuenfMitEinemGeloeschten());
        schreibe(nach, alt);
        // A run without faults, again for the number of calls.
        QVERIFY(dateibefehle::kopieren(von, nach));
        const long aufrufe = dateisystem::fehler::aufrufe();
        for (const bool dauerhaft : {false, true}) {
            for (long n = 1; n <= aufrufe; ++n) {
                schreibe(nach, alt);
                dateisystem::fehler::einspeisen(n, ENOSPC, dauerhaft);
                const bool ok = dateibefehle::kopieren(von, nach);
                dateisystem::fehler::aus();
                const QByteArray jetzt = lies(nach);
                QVERIFY(jetzt == alt || jetzt == fuenfMitEinemGeloeschten());
                // Success may be reported only if the new content is there. A failure reported
                // after the target was already replaced is accepted.
                if (jetzt == alt)
                    QVERIFY(!ok);
                dateibefehle::verwaisteArbeitsDateienEntfernen();
                QCOMPARE(ordnerInhalt(),
                         (QStringList{QStringLiteral("q.orb"), QStringLiteral("z.orb")}));
            }
        }
    }

    void kopierenInSchreibgeschuetztenOrdner() {
        const QString ordner = pfad(QStringLiteral("zu"));
        QVERIFY(QDir().mkpath(ordner));
        const QString von = pfad(QStringLiteral("q.orb"));
        schreibe(von, fuenfMitEinemGeloeschten());
        // Everyone can read the source, which leaves the folder without write permission as the
        // only obstacle.
        QVERIFY(::chmod(QFile::encodeName(von).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
        QCOMPARE(alsNutzer([&] {
                     return dateibefehle::kopieren(von, ordner + QStringLiteral("/k.orb")) ? 1 : 0;
                 }),
                 0);
        // Hidden files are included, so a work file begun and abandoned would show as well.
        QVERIFY(QDir(ordner).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0755) == 0);
    }

    void loeschen() {
        schreibe(pfad(QStringLiteral("weg.orb")), "x");
        QVERIFY(dateibefehle::loeschen(pfad(QStringLiteral("weg.orb"))));
        // The second call finds nothing to delete and must say so.
        QVERIFY(!dateibefehle::loeschen(pfad(QStringLiteral("weg.orb"))));
        QVERIFY(ordnerInhalt().isEmpty());
    }

    // A file the user may not write stays, though its folder would allow the delete: for
    // everyone when nobody may write it, and for a user without the right to write it.
    void loeschenSchuetztSchreibgeschuetzte_data() {
        QTest::addColumn<int>("modus");
        // True means the command runs as whoever started the test, root or not; false sends it
        // through alsNutzer.
        QTest::addColumn<bool>("alsRoot");
        QTest::newRow("0444, as whoever runs the test") << 0444 << true;
        QTest::newRow("0444, unprivileged") << 0444 << false;
        QTest::newRow("0644 of another user, unprivileged") << 0644 << false;
    }
    void loeschenSchuetztSchreibgeschuetzte() {
        QFETCH(int, modus);
        QFETCH(bool, alsRoot);
        const QString p = pfad(QStringLiteral("geschuetzt.orb"));
        schreibe(p, "daten");
        // Deleting asks for rights on the folder only, and these are granted here in full. What
        // keeps the file must therefore be its own mode.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(p).constData(), mode_t(modus)) == 0);
        if (alsRoot)
            QVERIFY(!dateibefehle::loeschen(p));
        else
            QCOMPARE(alsNutzer([&] { return dateibefehle::loeschen(p) ? 1 : 0; }), 0);
        QCOMPARE(lies(p), QByteArray("daten"));
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0700) == 0);
    }

    // The file layer's copy of a range gives the source's bytes at the target's place wherever
    // the range lies within the blocks, from the source or from bytes in hand, on file systems
    // that share blocks and on those that cannot; where it can share them, it does.
    void kopiereBereich_data() {
        QTest::addColumn<QString>("art");
        QTest::addColumn<qint64>("vonPos");
        QTest::addColumn<qint64>("nachPos");
        QTest::addColumn<qint64>("laenge");
        QTest::addColumn<bool>("vorhanden");
        QTest::addColumn<qint64>("zielDahinter"); // old bytes of the target beyond the range
        QTest::addColumn<int>("teilt"); // on a file system that shares blocks: 1, 0, -1 either
        constexpr qint64 b = 4096;
        // 40 whole blocks and 1000 bytes, 164840 in all. The test builds its source with the same
        // length, so the two must be changed together.
        constexpr qint64 quelle = 40 * b + 1000;
        for (const QString& art :
             {QStringLiteral("ordner"), QStringLiteral("tmpfs"), QStringLiteral("btrfs")}) {
            // Enters the row's first column itself and returns the row, so each line below has
            // only the other six values to add.
            const auto zeile = [&art](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(art + QStringLiteral(", ") + QLatin1String(name)))
                       << art;
            };
            zeile("whole blocks") << qint64(0) << qint64(0) << 8 * b << false << qint64(0) << 1;
            // Both places lie 100 bytes into a block, so the blocks line up. The whole ones in
            // between can be shared, and only the pieces at the two ends have to be copied.
            zeile("same place in a block, odd ends")
                << b + 100 << 3 * b + 100 << 20 * b + 7 << false << qint64(0) << 1;
            zeile("to the source's end")
                << 5 * b + 10 << 5 * b + 10 << quelle - (5 * b + 10) << false << qint64(0) << 1;
            // Asks for 81920 bytes from place 122880 on, where the source has only 41960 left.
            zeile("beyond the source's end: short")
                << 30 * b << 30 * b << 20 * b << false << qint64(0) << 1;
            // The source's last, partial block may not be shared into the middle of a file.
            zeile("to the source's end, over a longer target")
                << 30 * b << 2 * b << quelle - 30 * b << false << 3 * b << -1;
            // Place 100 goes to place 0, so no block of the source matches a block of the target
            // and everything has to be copied.
            zeile("other places in a block")
                << qint64(100) << qint64(0) << 20 * b << false << qint64(0) << 0;
            zeile("bytes in hand") << b + 423 << 2 * b + 423 << 15 * b << true << qint64(0) << 1;
            zeile("bytes in hand, other places")
                << qint64(423) << qint64(0) << 15 * b << true << qint64(0) << 0;
            // The 3000 bytes from place 10 cover no whole block, so there is nothing to share.
            zeile("less than a block")
                << qint64(10) << qint64(10) << qint64(3000) << false << qint64(0) << 0;
        }
    }
    void kopiereBereich() {
        QFETCH(QString, art);
        QFETCH(qint64, vonPos);
        QFETCH(qint64, nachPos);
        QFETCH(qint64, laenge);
        QFETCH(bool, vorhanden);
        QFETCH(qint64, zielDahinter);
        QFETCH(int, teilt);
        const Platte platte(art);
        if (!platte.da())
            QSKIP(qPrintable(platte.grund));
        const QByteArray daten = muster(40 * 4096 + 1000);
        // Old bytes for the target, enough to reach past the range; a 'z' that vanishes or stays
        // in the wrong place shows in the comparison.
        const QByteArray alt(nachPos + laenge + zielDahinter, 'z');
        const QString von = platte.pfad(QStringLiteral("von.orb"));
        const QString nach = platte.pfad(QStringLiteral("nach.orb"));
        schreibe(von, daten);
        // Without old bytes behind the range, the target ends exactly where the copy starts and
        // has to grow. With them it is longer: 8192 + 41960 + 12288 = 62440 bytes in the row with
        // a longer target.
        schreibe(nach, alt.left(nachPos + (zielDahinter > 0 ? laenge + zielDahinter : 0)));
        const qint64 kopiert = std::min<qint64>(laenge, daten.size() - vonPos);
        const int q = ::open(QFile::encodeName(von).constData(), O_RDONLY | O_CLOEXEC);
        // Opened without truncation, since the old bytes around the range have to survive.
        const int z = ::open(QFile::encodeName(nach).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(q >= 0 && z >= 0);
        // With the bytes in hand their address is passed as well; otherwise a null pointer, and
        // the data has to come from the source.
        const ssize_t r =
            dateisystem::kopiereBereich(q, off_t(vonPos), z, off_t(nachPos), std::size_t(kopiert),
                                        vorhanden ? daten.constData() + vonPos : nullptr);
        // Asked for more than the source holds, without the bytes in hand: short.
        const ssize_t r2 = vorhanden || kopiert == laenge
                               ? r
                               : dateisystem::kopiereBereich(q, off_t(vonPos), z, off_t(nachPos),
                                                             std::size_t(laenge));
        // A write error that the system noticed late comes to light here instead of being lost at
        // the close.
        QVERIFY(::fsync(z) == 0);
        ::close(q);
        ::close(z);
        QCOMPARE(qint64(r), kopiert);
        QCOMPARE(qint64(r2), kopiert);
        QByteArray erwartet = alt.left(nachPos + (zielDahinter > 0 ? laenge + zielDahinter : 0));
        // Only the bytes that could be copied are replaced. Where the old content ends at nachPos,
        // this appends them.
        erwartet.replace(nachPos, kopiert, daten.mid(vonPos, kopiert));
        QCOMPARE(lies(nach), erwartet);
        // Sharing is checked only on btrfs. tmpfs has none, and nothing is known about the file
        // system that holds the test's own folder.
        if (art == QStringLiteral("btrfs") && teilt >= 0)
            QCOMPARE(geteilteBytes(nach) > 0, teilt == 1);
    }

    // The commands that write a whole file anew give the same bytes on every kind of file
    // system, and share the blocks they keep unchanged with the old file where it can.
    void befehleAufJedemDateisystem_data() {
        QTest::addColumn<QString>("art");
        QTest::addColumn<QString>("befehl");
        QTest::addColumn<int>("teilt"); // on a file system that shares blocks: 1, 0, -1 either
        for (const QString& art :
             {QStringLiteral("ordner"), QStringLiteral("tmpfs"), QStringLiteral("btrfs")}) {
            const auto zeile = [&art](const char* name, const char* befehl, int teilt) {
                QTest::newRow(qPrintable(art + QStringLiteral(", ") + QLatin1String(name)))
                    << art << QString::fromLatin1(befehl) << teilt;
            };
            zeile("compaction, the marked records late", "verdichten", 1);
            zeile("compaction, marked records throughout", "verdichtenUeberall", 0);
            zeile("change of three records", "dreiAendern", 1);
            zeile("change of every tenth record", "zehntelAendern", -1);
            zeile("save as", "kopieren", 1);
            zeile("the day's copy", "kopieAnlegen", 1);
        }
    }
    void befehleAufJedemDateisystem() {
        QFETCH(QString, art);
        QFETCH(QString, befehl);
        QFETCH(int, teilt);
        const Platte platte(art);
        if (!platte.da())
            QSKIP(qPrintable(platte.grund));
        // More records than a compaction reads at once, and for a change a partial record at
        // the end, which it keeps as it lies.
        constexpr int anzahl = 6000;
        // True for both compaction rows, the marks late in the file and the marks throughout.
        const bool verdichten = befehl.startsWith(QStringLiteral("verdichten"));
        QByteArray vorher;
        QByteArray erwartet;
        std::vector<int> geaendert;
        for (int i = 0; i < anzahl; ++i) {
            // For "verdichten" every fifth record from 5000 on is marked, 200 in all, so the first
            // 5000 keep their place and their blocks. For "verdichtenUeberall" it is 62 records
            // from index 3 on, so nearly everything behind moves forward and no longer lines up
            // with its old blocks.
            const bool weg = befehl == QStringLiteral("verdichten")
                                 ? i >= 5000 && i % 5 == 0
                                 : befehl == QStringLiteral("verdichtenUeberall") && i % 97 == 3;
            const TSatz s =
                weg ? geloescht(QStringLiteral("w%1").arg(i))
                    : satz(QStringLiteral("K%1").arg(i % 7), QStringLiteral("o%1").arg(i));
            vorher += bytes(s);
            if (!weg)
                erwartet += bytes(s);
            // Every tenth record makes 600 changes spread over the file. The three are two
            // neighbours, 1 and 2, and one far away, which leaves long stretches unchanged between
            // them.
            if (befehl == QStringLiteral("zehntelAendern")
                    ? i % 10 == 0
                    : befehl == QStringLiteral("dreiAendern") && (i == 1 || i == 2 || i == 4000))
                geaendert.push_back(i);
        }
        // Only for the other commands: a compaction refuses a file that ends in a partial record.
        if (!verdichten) {
            vorher += QByteArray(100, 't');
            erwartet = vorher;
        }
        const QString p = platte.pfad(QStringLiteral("d.orb"));
        schreibe(p, vorher);
        // The old file stays while it is open, and with it the blocks the new one shares.
        const int alt = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(alt >= 0);
        QString neu = p;
        if (verdichten) {
            TSatz s{};
            QCOMPARE(dateibefehle::verdichten(p, s), dateibefehle::Verdichtung::Verdichtet);
        } else if (befehl == QStringLiteral("kopieren")) {
            neu = platte.pfad(QStringLiteral("kopie.orb"));
            QVERIFY(dateibefehle::kopieren(p, neu));
        } else if (befehl == QStringLiteral("kopieAnlegen")) {
            // The function makes a file name out of the number it is given, and the path actually
            // used comes back in neu, which is then read below.
            QCOMPARE(
                dateibefehle::kopieAnlegen(
                    p, [&](int v) { return platte.pfad(QStringLiteral("tag%1.orb").arg(v)); }, neu),
                0);
        } else {
            SatzDatei d;
            d.zuweisen(p);
            d.setzeNurLesen(true);
            d.oeffnen(SatzDatei::Sperre::Lesen);
            const SatzDatei::Identitaet id = d.identitaet();
            std::vector<dateibefehle::GezeigterSatz> saetze;
            for (const int n : geaendert) {
                saetze.push_back({std::uint32_t(n), {}});
                d.suchen(n);
                // Reads straight into the entry just added, so the bytes passed on later are
                // exactly those that lay in the file.
                d.lesen(saetze.back().bytes);
                TSatz anders = saetze.back().bytes;
                setzeFeld(anders, Feld::LagerOrt, QStringLiteral("Keller"));
                // The expected file is changed at the same place by hand: record n begins at byte
                // n * SatzGroesse, and the length stays the same.
                erwartet.replace(qsizetype(n) * qsizetype(SatzGroesse), qsizetype(SatzGroesse),
                                 bytes(anders));
            }
            d.schliessen();
            const dateibefehle::Mengenaenderung m =
                dateibefehle::saetzeAendern(p, id, saetze, [](std::size_t, TSatz& s) {
                    setzeFeld(s, Feld::LagerOrt, QStringLiteral("Keller"));
                });
            QVERIFY(m.abweichend.empty());
        }
        QCOMPARE(lies(neu), erwartet);
        // Both files exist at this point, the old one at least through the open descriptor; blocks
        // with a single owner would not count as shared.
        if (art == QStringLiteral("btrfs") && teilt >= 0)
            QCOMPARE(geteilteBytes(neu) > 0, teilt == 1);
        ::close(alt);
        QDir(sicherungen::ordner(p)).removeRecursively();
    }

    void arbeitsDateienAufraeumen() {
        const QString p = pfad(QStringLiteral("inv.orb"));
        schreibe(p, "daten");
        // Only the first two names may go: a leading dot, the data file's name, one middle part
        // without a dot, and the ending. The others lack the middle part, have a dot in it, belong
        // to another data file, lack the leading dot, or are too new.
        for (const char* name :
             {".inv.orb.k3j9x.orv-arbeit", ".inv.orb.zz.orv-arbeit", ".inv.orb.orv-arbeit",
              ".inv.orb.a.b.orv-arbeit", ".andere.orb.k3j9x.orv-arbeit", "inv.orb.k3j9x.orv-arbeit",
              ".inv.orb.frisch.orv-arbeit"}) {
            schreibe(pfad(QLatin1String(name)), "rest");
            // All but one were left an hour ago; a fresh one may be another program's at work.
            if (QLatin1String(name) != QLatin1String(".inv.orb.frisch.orv-arbeit")) {
                QFile f(pfad(QLatin1String(name)));
                QVERIFY(f.open(QIODevice::ReadWrite));
                // Sets the time of the last change back by 7200 seconds. setFileTime works only on
                // an open file, hence the open before it.
                QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-7200),
                                      QFileDevice::FileModificationTime));
            }
        }
        dateibefehle::arbeitsDateienEntfernen(p);
        // Five of the seven leftovers remain, and the data file itself is untouched.
        QCOMPARE(ordnerInhalt(),
                 (QStringList{QStringLiteral(".andere.orb.k3j9x.orv-arbeit"),
                              QStringLiteral(".inv.orb.a.b.orv-arbeit"),
                              QStringLiteral(".inv.orb.frisch.orv-arbeit"),
                              QStringLiteral(".inv.orb.orv-arbeit"), QStringLiteral("inv.orb"),
                              QStringLiteral("inv.orb.k3j9x.orv-arbeit")}));
    }
};

// The guiless form starts a QCoreApplication, so the tests run without a display. The class is
// declared in a .cpp file, so the code that moc generates for it has to be included at the end.
QTEST_GUILESS_MAIN(TestDateiBefehle)
#include "tst_dateibefehle.moc"
