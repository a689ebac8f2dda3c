/*
 * Runs each writing command once on a small folder tree while its file calls are recorded, then
 * replays those calls one at a time into a model of the disk. After each call the model lists the
 * states a cut could leave; each distinct one is put on the real disk, started up on and compared
 * with the trees from before and after the command. The model and the first snapshot must be taken
 * after the test files are laid out and before the command runs. Rows with a planted fault drop
 * calls from the recording and pass only if some check then fails.
 */
#include "Fixtures.h"
#include "cli/Befehle.h"
#include "datafile/DateiBefehle.h"
#include "datafile/Dateisystem.h"
#include "datafile/EAFehler.h"
#include "datafile/SatzDatei.h"
#include "datafile/Sicherungen.h"
#include "editing/Kartei.h"
#include "exchange/Austausch.h"
#include "inventur/Inventur.h"
#include "reports/Bericht.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace fixture;
using dateisystem::protokoll::Art;
using dateisystem::protokoll::Aufruf;

namespace {

// What a disk may keep after a power cut, built from the calls a command made: a file's data
// only up to its last flush, its later writes any prefix of them torn at 512-byte sectors, a
// size extension perhaps without its data (zeros); a folder's name changes only up to its last
// flush, its later ones any prefix of them.
class Platte {
public:
    // Takes the files and folders under `wurzeln` as they lie now as durable.
    explicit Platte(const QStringList& wurzeln) : m_wurzeln(wurzeln) {
        // Each root becomes a key of m_ordner, and the folders found below it follow. Name changes
        // in a folder that is not a key there are ignored by anwenden.
        for (const QString& w : wurzeln)
            einlesen(w);
    }

    // Moves the model on by one call. The calls must come in recorded order, because a descriptor
    // number means a file only from one open to the next open with the same number. A change shows
    // in `live` at once and waits in `offen` until a flush of that file or folder.
    void anwenden(const Aufruf& a) {
        switch (a.art) {
        case Art::Oeffnen: {
            // Descriptor numbers are reused. The old entry must go even when the new path lies
            // outside the roots, or writes to that outside file would be booked on the file that
            // had the number before.
            m_offen.erase(a.fd);
            if (!unterWurzel(a.pfad))
                return;
            // A folder's handle is kept by path, with -1 as its file number, so that a flush
            // through it reaches the folder's names and dateiVon gives nothing for it.
            if (a.ordner) {
                m_offen[a.fd] = Offen{-1, QDir::cleanPath(a.pfad)};
                return;
            }
            // The file is found by device and inode, not by path: after a rename within its
            // folder, or through a second link, an open must meet the same bytes and pending
            // steps.
            const auto schluessel = std::make_pair(a.geraet, a.inode);
            auto it = m_nummern.find(schluessel);
            // An inode not yet known is a new, empty file, and its name is a pending change of the
            // folder. An open of a known file changes no name.
            if (it == m_nummern.end()) {
                it = m_nummern.emplace(schluessel, int(m_dateien.size())).first;
                m_dateien.push_back({});
                namensSchritt(a.pfad, it->second);
            }
            m_offen[a.fd] = Offen{it->second, {}};
            return;
        }
        case Art::Schreiben:
            // A descriptor that belongs to a file outside the roots, or to a folder, gives null
            // and the write is ignored.
            if (Datei* d = dateiVon(a.fd)) {
                // Split at sector boundaries of the file: each sector lands or not.
                std::int64_t pos = a.pos;
                qsizetype i = 0;
                while (i < a.daten.size()) {
                    // First sector border after pos. A write of 1000 bytes at 500 becomes three
                    // steps: 12 bytes up to 512, 512 bytes up to 1024, and the last 476.
                    const std::int64_t grenze = (pos / 512 + 1) * 512;
                    const qsizetype n =
                        qsizetype(std::min<std::int64_t>(grenze - pos, a.daten.size() - i));
                    d->offen.push_back({false, pos, a.daten.mid(i, n)});
                    pos += n;
                    i += n;
                }
                // The running system sees the whole write at once. Applied in order, the pieces
                // queued above give the same bytes, so all steps together lead from `dauerhaft` to
                // `live`.
                schreibe(d->live, a.pos, a.daten);
            }
            return;
        case Art::Kuerzen:
            if (Datei* d = dateiVon(a.fd)) {
                // A change of length is a single step and cannot be torn. Growing fills with
                // zeros.
                d->offen.push_back({true, a.pos, {}});
                d->live.resize(qsizetype(a.pos), '\0');
            }
            return;
        case Art::Synchronisieren: {
            const auto it = m_offen.find(a.fd);
            if (it == m_offen.end())
                return;
            // Flushing a file settles its bytes but not its name: a new file that was flushed can
            // still be missing after the cut until its folder is flushed too.
            if (it->second.datei >= 0) {
                Datei& d = m_dateien[std::size_t(it->second.datei)];
                d.dauerhaft = d.live;
                d.offen.clear();
            } else if (auto o = m_ordner.find(it->second.ordner); o != m_ordner.end()) {
                // All name changes of this one folder become durable together. Its subfolders and
                // the contents of its files keep their own pending steps.
                o->second.dauerhaft = o->second.live;
                o->second.offen.clear();
            }
            return;
        }
        case Art::Umbenennen:
        case Art::Verknuepfen: {
            const auto [vonOrdner, vonName] = teile(a.pfad);
            const auto [nachOrdner, nachName] = teile(a.ziel);
            // Both ends must lie in folders the model knows; otherwise the whole call is left out.
            if (!m_ordner.count(vonOrdner) || !m_ordner.count(nachOrdner))
                return;
            const int nummer = m_ordner[vonOrdner].live.value(vonName, kein);
            // A rename within a folder is one step: the old name goes as the new one comes.
            std::vector<Aenderung> schritt{{nachName, nummer}};
            if (a.art == Art::Umbenennen) {
                // Between two folders the change is two steps, one in each folder's own queue. As
                // the prefixes are chosen independently, a state may show the file under both
                // names, under one of them or under neither.
                if (vonOrdner == nachOrdner)
                    schritt.push_back({vonName, kein});
                else
                    aendern(vonOrdner, {{vonName, kein}});
            }
            aendern(nachOrdner, schritt);
            return;
        }
        case Art::Entfernen: {
            const auto [ordner, name] = teile(a.pfad);
            // Only the name goes. The Datei stays in m_dateien, because the durable names of the
            // folder may still lead to it and a cut can bring it back.
            if (m_ordner.count(ordner))
                aendern(ordner, {{name, kein}});
            return;
        }
        case Art::OrdnerAnlegen: {
            const QString pfad = QDir::cleanPath(a.pfad);
            if (!unterWurzel(pfad))
                return;
            // A new folder is entered twice: as an Ordner that holds names, and as a Datei that
            // carries its path. The second gives it a number, so that its own name can be pending
            // in the parent like that of a file.
            m_ordner[pfad] = {};
            m_dateien.push_back({});
            m_dateien.back().ordner = pfad;
            namensSchritt(pfad, int(m_dateien.size()) - 1);
            return;
        }
        }
    }

    // A state: every file under the roots with its bytes; folders end in '/'.
    using Zustand = std::map<QString, QByteArray>;

    // Every state a power cut now could leave; `gebaut` counts them before duplicates go.
    std::vector<Zustand> zustaende(long& gebaut) const {
        // The choices: per file a content, per folder a prefix of its pending changes.
        std::vector<std::vector<QByteArray>> inhalte(m_dateien.size());
        // Folder path and number of its pending steps; the index in this vector is also the index
        // in `praefix`.
        std::vector<std::pair<QString, int>> ordnerWahl;
        // Only a file that has or may have a name can be found after the cut.
        std::vector<bool> benannt(m_dateien.size(), false);
        // Durable names and names in pending steps both count, since some prefix can show either.
        // A temporary file created and removed with no folder flush between is still named by its
        // first step.
        for (const auto& [pfad, o] : m_ordner) {
            for (const int n : o.dauerhaft)
                benannt[std::size_t(n)] = true;
            for (const auto& schritt : o.offen)
                for (const Aenderung& ae : schritt)
                    if (ae.nummer != kein)
                        benannt[std::size_t(ae.nummer)] = true;
        }
        // A file without a name gets one empty content as a placeholder. Its variants would
        // otherwise multiply the combinations without changing a single state.
        for (std::size_t i = 0; i < m_dateien.size(); ++i)
            inhalte[i] = benannt[i] ? varianten(m_dateien[i]) : std::vector<QByteArray>{{}};
        for (const auto& [pfad, o] : m_ordner)
            ordnerWahl.push_back({pfad, int(o.offen.size())});
        // Files with one possible content are no digit of the odometer below; their content is
        // taken from front().
        std::vector<std::size_t> veraenderlich;
        for (std::size_t i = 0; i < inhalte.size(); ++i)
            if (inhalte[i].size() > 1)
                veraenderlich.push_back(i);

        // The combinations are the product of the content counts and, per folder, its pending
        // steps plus one. One file with 3 contents and one folder with 2 pending steps give 3 * 3
        // = 9 rounds; equal states among them are returned once.
        std::vector<Zustand> ergebnis;
        QSet<QByteArray> gesehen;
        std::vector<int> praefix(ordnerWahl.size(), 0);
        std::vector<std::size_t> wahl(veraenderlich.size(), 0);
        for (;;) {
            std::map<QString, QMap<QString, int>> namen;
            for (std::size_t k = 0; k < ordnerWahl.size(); ++k) {
                const Ordner& o = m_ordner.at(ordnerWahl[k].first);
                // Starts from the durable names and replays the first praefix[k] steps. A step is
                // applied whole, so a rename within a folder is seen either not at all or
                // complete.
                QMap<QString, int> n = o.dauerhaft;
                for (int s = 0; s < praefix[k]; ++s)
                    for (const Aenderung& ae : o.offen[std::size_t(s)]) {
                        if (ae.nummer == kein)
                            n.remove(ae.name);
                        else
                            n[ae.name] = ae.nummer;
                    }
                namen[ordnerWahl[k].first] = n;
            }
            std::vector<QByteArray> gewaehlt(m_dateien.size());
            // Sets the default for every file first; the files with a choice are then overwritten
            // with their chosen content.
            for (std::size_t i = 0; i < m_dateien.size(); ++i)
                gewaehlt[i] = inhalte[i].front();
            for (std::size_t v = 0; v < veraenderlich.size(); ++v)
                gewaehlt[veraenderlich[v]] = inhalte[veraenderlich[v]][wahl[v]];
            Zustand z;
            // Walks down from the roots through the names chosen in this round, so a file or
            // folder whose name is not there drops out along with whatever lies beneath it.
            for (const QString& w : m_wurzeln)
                sammeln(w, namen, gewaehlt, z);
            ++gebaut;
            // The path is closed with a zero byte and the content goes in as a hash of fixed
            // length, so the bytes of one entry cannot be read as part of the next.
            QCryptographicHash h(QCryptographicHash::Sha1);
            for (const auto& [p, b] : z) {
                h.addData(QByteArray(p.toUtf8() + '\0'));
                h.addData(QCryptographicHash::hash(b, QCryptographicHash::Sha1));
            }
            if (!gesehen.contains(h.result())) {
                gesehen.insert(h.result());
                ergebnis.push_back(std::move(z));
            }
            // The next combination, like an odometer: file contents first, then folders.
            std::size_t v = 0;
            // The first digit that can still rise ends the carry; those before it return to zero.
            // With contents of 2 and 3 variants the order is 00, 10, 01, 11, 02, 12, and only then
            // does a folder's prefix move.
            for (; v < veraenderlich.size(); ++v) {
                if (++wahl[v] < inhalte[veraenderlich[v]].size())
                    break;
                wahl[v] = 0;
            }
            if (v < veraenderlich.size())
                continue;
            std::size_t k = 0;
            for (; k < ordnerWahl.size(); ++k) {
                // `<=` and not `<`, because n pending steps have n + 1 prefixes, the empty one
                // included.
                if (++praefix[k] <= ordnerWahl[k].second)
                    break;
                praefix[k] = 0;
            }
            // Every digit has wrapped, so all combinations were built. With nothing pending this
            // is reached after the first round, which gives exactly the durable state.
            if (k == ordnerWahl.size())
                return ergebnis;
        }
    }

private:
    // Stands for "no file" where a number is expected; real numbers are indexes into m_dateien and
    // start at 0.
    static constexpr int kein = -1;
    // One pending change to a file's bytes: data within one 512-byte sector, or a new length, in
    // which case `daten` is empty.
    struct Schritt {
        bool kuerzen;
        std::int64_t pos; // where, or the new length
        QByteArray daten;
    };
    // A file or folder under its number. Invariant for a file: `dauerhaft` with all steps of
    // `offen` applied in order equals `live`. Entries are not removed, since names, descriptors
    // and m_nummern refer to them by index.
    struct Datei {
        QByteArray dauerhaft;
        QByteArray live;
        std::vector<Schritt> offen;
        QString ordner; // a folder: its path
    };
    // One name in one folder now leads to the given number, whatever it led to before.
    struct Aenderung {
        QString name;
        int nummer; // kein: the name goes
    };
    // The names in a folder. Each element of `offen` is one step that happens whole or not at all,
    // and may hold several name changes. `dauerhaft` with all steps applied equals `live`.
    struct Ordner {
        QMap<QString, int> dauerhaft;
        QMap<QString, int> live;
        std::vector<std::vector<Aenderung>> offen;
    };
    // What a descriptor number currently stands for.
    struct Offen {
        int datei;      // -1: a folder
        QString ordner; // a folder's path
    };

    // Writes into the bytes and grows them if needed. A write past the end leaves zeros in the
    // gap: 5 bytes at 20 into 10 bytes give 25, with 10 to 19 zero. Both `live` and the variants
    // go through here, so they agree. Inside the class this name hides the function of the same
    // name that writes a real file.
    static void schreibe(QByteArray& b, std::int64_t pos, const QByteArray& d) {
        if (b.size() < pos + d.size())
            b.resize(qsizetype(pos) + d.size(), '\0');
        std::memcpy(b.data() + pos, d.constData(), std::size_t(d.size()));
    }

    // Splits a path into parent folder and last name, for instance "/a/b/c" into "/a/b" and "c".
    // Cleaning first drops a trailing slash, which would leave the name empty, and gives the form
    // used as keys in m_ordner.
    static std::pair<QString, QString> teile(const QString& pfad) {
        const QFileInfo i(QDir::cleanPath(pfad));
        return {i.path(), i.fileName()};
    }

    bool unterWurzel(const QString& pfad) const {
        const QString p = QDir::cleanPath(pfad);
        // The slash is part of the comparison, so that "/x/daten2" is not taken to lie under the
        // root "/x/daten". The test is on text alone: links in a path are not followed.
        for (const QString& w : m_wurzeln)
            if (p == w || p.startsWith(w + QLatin1Char('/')))
                return true;
        return false;
    }

    // The pointer leads into m_dateien and holds only until the next file or folder is added,
    // which may move the vector.
    Datei* dateiVon(int fd) {
        const auto it = m_offen.find(fd);
        if (it == m_offen.end() || it->second.datei < 0)
            return nullptr;
        return &m_dateien[std::size_t(it->second.datei)];
    }

    // Applies one step to `live` and queues it as a unit. Callers check first that the folder is
    // known, because the lookup here would otherwise create it.
    void aendern(const QString& ordner, const std::vector<Aenderung>& schritt) {
        Ordner& o = m_ordner[ordner];
        std::vector<int> frei;
        for (const Aenderung& ae : schritt) {
            // Collects the numbers that lose a name, whether it is removed or now leads to another
            // file, as when a rename replaces its target.
            if (const int vorher = o.live.value(ae.name, kein); vorher != kein)
                frei.push_back(vorher);
            if (ae.nummer == kein)
                o.live.remove(ae.name);
            else
                o.live[ae.name] = ae.nummer;
        }
        o.offen.push_back(schritt);
        // A file with no name left is gone: the system may give its inode number to a new one.
        for (const int nummer : frei) {
            // Checked after the whole step. A file renamed within its folder is in `frei` for its
            // old name, but is found again under the new one and keeps its inode entry.
            bool benannt = false;
            for (const auto& [p, x] : m_ordner)
                benannt =
                    benannt || std::find(x.live.begin(), x.live.end(), nummer) != x.live.end();
            // Only the way from the inode to the number is cut. Without this, a new file given the
            // same inode would be taken for the old one, with its old bytes, and its name would
            // not be recorded.
            if (!benannt)
                std::erase_if(m_nummern, [nummer](const auto& e) { return e.second == nummer; });
        }
    }

    // Queues a name for a new file or folder as a step of its own. If the parent is not in the
    // model, nothing is recorded.
    void namensSchritt(const QString& pfad, int nummer) {
        const auto [ordner, name] = teile(pfad);
        if (m_ordner.count(ordner))
            aendern(ordner, {{name, nummer}});
    }

    void einlesen(const QString& ordner) {
        // The reference stays good through the recursion, although that adds folders: inserting
        // into a std::map does not move its elements.
        Ordner& o = m_ordner[ordner];
        for (const QFileInfo& i :
             QDir(ordner).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            Datei d;
            if (i.isDir()) {
                d.ordner = i.absoluteFilePath();
                // The subfolder's contents get their numbers first. The number of the folder
                // itself is therefore read from the size only afterwards, directly before it is
                // appended.
                einlesen(d.ordner);
            } else {
                d.dauerhaft = d.live = lies(i.absoluteFilePath());
                struct stat st {};
                ::stat(QFile::encodeName(i.absoluteFilePath()).constData(), &st);
                // The number the file is about to get below. Through this entry a later open of an
                // existing file finds its bytes instead of creating an empty one.
                m_nummern[{st.st_dev, st.st_ino}] = int(m_dateien.size());
            }
            o.dauerhaft[i.fileName()] = int(m_dateien.size());
            m_dateien.push_back(d);
        }
        m_ordner[ordner].live = m_ordner[ordner].dauerhaft;
    }

    // The contents a file may hold: its durable bytes, each prefix of its pending steps, and
    // each such prefix grown to the final length with zeros.
    static std::vector<QByteArray> varianten(const Datei& d) {
        // The durable bytes come first. Example: "AB" durable, then "CD" at 2 and "EF" at 4
        // pending. The results are "AB", "AB" and four zeros, "ABCD", "ABCD" and two zeros, and
        // "ABCDEF".
        std::vector<QByteArray> v{d.dauerhaft};
        QByteArray b = d.dauerhaft;
        // Equal contents are kept once, because each one multiplies the number of states that
        // zustaende has to build.
        const auto dazu = [&v](const QByteArray& x) {
            if (std::find(v.begin(), v.end(), x) == v.end())
                v.push_back(x);
        };
        for (const Schritt& s : d.offen) {
            // Done before the step, so the zero-filled form belongs to the prefix so far. After
            // the last step the bytes have their final length and need no such form.
            if (d.live.size() > b.size())
                dazu(b + QByteArray(d.live.size() - b.size(), '\0'));
            if (s.kuerzen)
                b.resize(qsizetype(s.pos), '\0');
            else
                schreibe(b, s.pos, s.daten);
            dazu(b);
        }
        return v;
    }

    void sammeln(const QString& ordner, const std::map<QString, QMap<QString, int>>& namen,
                 const std::vector<QByteArray>& inhalte, Zustand& z) const {
        const auto it = namen.find(ordner);
        if (it == namen.end())
            return;
        // Adds the entries of one folder to the state. Paths are built from the chosen names; a
        // subfolder is then entered by its recorded path, which is its key in `namen`.
        for (auto e = it->second.begin(); e != it->second.end(); ++e) {
            const Datei& d = m_dateien[std::size_t(e.value())];
            const QString pfad = ordner + QLatin1Char('/') + e.key();
            if (!d.ordner.isEmpty()) {
                // The folder gets an entry of its own, so that states differing only in an empty
                // folder count as different.
                z[pfad + QLatin1Char('/')] = {};
                sammeln(d.ordner, namen, inhalte, z);
            } else {
                z[pfad] = inhalte[std::size_t(e.value())];
            }
        }
    }

    // Cleaned paths without a trailing slash, as einlesen and unterWurzel expect them.
    QStringList m_wurzeln;
    std::vector<Datei> m_dateien;
    std::map<QString, Ordner> m_ordner;
    // Device and inode of the files that have a name now, leading to their number; aendern takes
    // an entry out with the last name.
    std::map<std::pair<dev_t, ino_t>, int> m_nummern;
    // Entries stay until their descriptor number is opened again.
    std::map<int, Offen> m_offen;
};

// Puts the state on disk. A file that stays is rewritten in place, so that it keeps its inode as
// it would through a power cut: a journal names its data file by device and inode.
void herstellen(const QStringList& wurzeln, const std::map<QString, QByteArray>& z) {
    for (const QString& w : wurzeln) {
        QDirIterator it(w, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // Paths are gathered first and removed afterwards, so that the tree does not change under
        // the running iterator.
        QStringList weg;
        while (it.hasNext()) {
            const QFileInfo i(it.next());
            // The same key form as in a state. A path that is a file on disk but a folder in the
            // state, or the reverse, does not match and is removed before the right kind is made.
            const QString p = i.absoluteFilePath() + (i.isDir() ? QStringLiteral("/") : QString());
            if (!z.count(p))
                weg << p;
        }
        for (const QString& p : weg) {
            // Takes everything below along. Paths of that subtree may follow in the list; removing
            // them again does nothing, and the result is not looked at.
            if (p.endsWith(QLatin1Char('/')))
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
    }
    // The map is sorted and a prefix sorts before anything longer, so the folder "a/" is made
    // before "a/b" is written.
    for (const auto& [p, b] : z) {
        if (p.endsWith(QLatin1Char('/')))
            QDir().mkpath(p);
        else
            schreibe(p, b);
    }
}

// Reads the real disk into the same form that the model produces, so both can be compared entry by
// entry. The roots themselves get no entry.
Platte::Zustand jetzt(const QStringList& wurzeln) {
    Platte::Zustand z;
    for (const QString& w : wurzeln) {
        QDirIterator it(w, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo i(it.next());
            if (i.isDir())
                z[i.absoluteFilePath() + QLatin1Char('/')] = {};
            else
                z[i.absoluteFilePath()] = lies(i.absoluteFilePath());
        }
    }
    return z;
}

// Keeps a missing file apart from an empty one. Commands that create or delete need this: for them
// "no file" is the valid old or new state.
std::optional<QByteArray> datei(const Platte::Zustand& z, const QString& pfad) {
    const auto it = z.find(pfad);
    if (it == z.end())
        return std::nullopt;
    return it->second;
}

// Four records counted from 0, number 2 being a deleted one. The rows below rely on these
// positions when they write record 1, restore 2 or delete 0 and 3.
QByteArray vier() {
    return bytes({satz(QStringLiteral("A"), QStringLiteral("r0")),
                  satz(QStringLiteral("Elektrowerkzeug"), QStringLiteral("r1")), geloescht(),
                  satz(QStringLiteral("B"), QStringLiteral("r3"))});
}

// Where the calls of the running command are recorded.
std::vector<Aufruf>& aufgezeichnet() {
    // One list for the whole run: the recorder in jederZustand, the calls read back from a child
    // and the mark below all append here. It is emptied before each command.
    static std::vector<Aufruf> a;
    return a;
}

// Put among the recorded calls by a command that reports success before its last call (a
// write whose copy is flushed after it): from there on the file must be the new one.
Aufruf gemeldetMarke() {
    // The descriptor -1 and the path together identify the mark. It is no call, so jederZustand
    // takes it out before the replay.
    Aufruf a;
    a.fd = -1;
    a.pfad = QStringLiteral("<gemeldet>");
    return a;
}

// One command on the files the test prepared; true when it reported success.
using Befehl = std::function<bool(const QString& daten, const QString& ordner)>;

// A writer as the faults would make it: without its flushes, or without its journal.
enum class Fehler { Keiner, OhneFlush, OhneOrdnerFlush, OhneJournal };

// Thins the recording only. The command itself ran complete, so the files it left remain the right
// result to compare with, while the model sees a writer that lacks the dropped calls.
std::vector<Aufruf> ohne(const std::vector<Aufruf>& aufrufe, Fehler fehler) {
    std::vector<Aufruf> r;
    // What each descriptor was last opened as. Renewed at every open, because the numbers are used
    // again for other files.
    std::map<int, bool> journalFd;
    std::map<int, bool> ordnerFd;
    for (const Aufruf& a : aufrufe) {
        if (a.art == Art::Oeffnen) {
            journalFd[a.fd] = a.pfad.endsWith(QStringLiteral(".journal"));
            ordnerFd[a.fd] = a.ordner;
        }
        if (fehler == Fehler::OhneOrdnerFlush && a.art == Art::Synchronisieren && ordnerFd[a.fd])
            continue;
        // A call without a descriptor is judged by its path. Dropping a journal means dropping its
        // open, writes, flushes and removal alike, so the model never learns of the file.
        const bool amJournal =
            a.fd >= 0 ? journalFd[a.fd] : a.pfad.endsWith(QStringLiteral(".journal"));
        if (fehler == Fehler::OhneFlush && a.art == Art::Synchronisieren)
            continue;
        if (fehler == Fehler::OhneJournal && amJournal)
            continue;
        r.push_back(a);
    }
    return r;
}

} // namespace

// Lets a command be a column of the test table, which stores its values as QVariant.
Q_DECLARE_METATYPE(Befehl)

// Every state a power cut can leave during each writing command, under the strictest model of
// what a disk keeps: the data file is old or new, nothing reported done is lost, and the next
// start (the cleanup of work files, then an open of the data file) leaves no work file, note or
// journal and changes nothing else.
class TestStromausfall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { dateisystem::setzeSperrWartezeit(200); }

    // The commands run later, in jederZustand, when this function has returned. Whatever they use
    // from here must be captured by value.
    void jederZustand_data() {
        QTest::addColumn<Befehl>("befehl");
        QTest::addColumn<QByteArray>("inhalt");  // the data file; empty: none
        QTest::addColumn<QString>("beobachtet"); // the file the command makes; empty: data;
                                                 // "folder/": the one it makes in there
        QTest::addColumn<int>("fehler");         // a planted fault that must fail the test
        const QDate tag(2025, 1, 1);
        const SatzTexte neu{
            QStringLiteral("Neu"), QStringLiteral("Eingefügt"), {}, {}, {}, {}, {}, {}};
        const QByteArray daten = vier();
        // Damaged for the repair rows: one byte altered and four appended. An undamaged file would
        // not do, since jederZustand demands that the command change its target.
        QByteArray kaputt = vier() + QByteArray("Rest");
        kaputt[31] = char(99);
        // orv-kartei closes its output when done, so each runs in a child of its own, whose
        // recorded calls come back through a file.
        const auto kartei = [](QStringList args, int erwartet = 0) {
            // The first argument is the subcommand and the data file goes in behind it; "@" stands
            // for the test folder. {"export", "@ziel.orb"} becomes "export", the data file, and
            // ziel.orb in the folder.
            return Befehl([args, erwartet](const QString& d, const QString& o) {
                QStringList a = args;
                a.insert(1, d);
                a.replaceInStrings(QStringLiteral("@"), o + QLatin1Char('/'));
                QTemporaryFile zurueck;
                if (!zurueck.open())
                    return false;
                // Empties the output buffers before the fork; otherwise parent and child would
                // both hold the pending text and it could appear twice.
                std::fflush(nullptr);
                const pid_t kind = ::fork();
                if (kind == 0) {
                    // The child works on its own copy of memory, so calls added to the shared list
                    // there would be lost to the parent. It records into a local list in place of
                    // the inherited recorder.
                    std::vector<Aufruf> eigene;
                    dateisystem::protokoll::aufzeichnen(
                        [&eigene](const Aufruf& x) { eigene.push_back(x); });
                    const int code = kartei_cli::ausfuehren(a);
                    // Recording ends before the transfer file is written, so that writing it is
                    // not taken for part of the command.
                    dateisystem::protokoll::aufzeichnen({});
                    QFile f(zurueck.fileName());
                    // Differs from the exit codes the rows expect, so a failed transfer fails the
                    // row.
                    if (!f.open(QIODevice::WriteOnly))
                        ::_exit(99);
                    QDataStream s(&f);
                    for (const Aufruf& x : eigene)
                        s << int(x.art) << x.fd << x.pfad << x.ziel << qint64(x.pos) << x.daten
                          << quint64(x.geraet) << quint64(x.inode) << x.ordner;
                    // Closed by hand because _exit runs no destructors and would lose what is
                    // still buffered. Leaving that way also keeps the child from deleting the
                    // temporary folder and file that belong to the parent.
                    f.close();
                    ::_exit(code);
                }
                int status = 0;
                // A child ended by a signal has no exit code and counts as failed.
                if (kind < 0 || ::waitpid(kind, &status, 0) != kind || !WIFEXITED(status))
                    return false;
                QFile f(zurueck.fileName());
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                QDataStream s(&f);
                while (!s.atEnd()) {
                    Aufruf x;
                    int art = 0;
                    qint64 pos = 0;
                    quint64 geraet = 0, inode = 0;
                    // Fields, order and widths must match what the child writes above; a change to
                    // one side needs the same change on the other.
                    s >> art >> x.fd >> x.pfad >> x.ziel >> pos >> x.daten >> geraet >> inode >>
                        x.ordner;
                    x.art = Art(art);
                    x.pos = pos;
                    x.geraet = dev_t(geraet);
                    x.inode = ino_t(inode);
                    // Child and parent work on the same files, so the device and inode numbers fit
                    // the model that the parent built beforehand.
                    aufgezeichnet().push_back(x);
                }
                return WEXITSTATUS(status) == erwartet;
            });
        };
        // The Kartei lives only as long as the call, so its destructor too runs while the calls
        // are being recorded.
        const auto mitKartei = [](std::function<bool(Kartei&)> f) {
            return Befehl([f](const QString& d, const QString&) {
                Kartei k;
                k.waehlen(d);
                return f(k);
            });
        };
        const auto schreiben = [neu, tag](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            k.satzLesen(1);
            return k.schreibenUeber(1, neu, tag) == Kartei::Schreiben::Geschrieben;
        };
        const int ok = int(Fehler::Keiner);

        // Starts without a data file, so the old state is "no file": after a cut the file is
        // either absent or complete.
        QTest::newRow("create") << Befehl([](const QString& d, const QString&) {
            Kartei k;
            k.anlegen(d);
            return true;
        }) << QByteArray() << QString()
                                << ok;
        QTest::newRow("append") << mitKartei([neu, tag](Kartei& k) {
            k.anhaengen(neu, tag);
            return true;
        }) << daten << QString() << ok;
        QTest::newRow("write in place") << mitKartei(schreiben) << daten << QString() << ok;
        // The day's first write returns before its copy is flushed: the copy is not listed
        // then, and from the report on the file is the new one in every state.
        QTest::newRow("write in place, its copy flushed after")
            << mitKartei([schreiben](Kartei& k) {
                   k.setzeNachsicherung(Kartei::Nachsicherung::Aufgeschoben);
                   const std::size_t vorher = sicherungen::liste(k.dateiName()).size();
                   if (!schreiben(k) || !k.kopieAusstehend() ||
                       sicherungen::liste(k.dateiName()).size() != vorher)
                       return false;
                   // Set between the write and the flush of the copy. For every cut from here on,
                   // the old contents of the data file count as a failure.
                   aufgezeichnet().push_back(gemeldetMarke());
                   k.kopieVollenden();
                   return sicherungen::liste(k.dateiName()).size() == vorher + 1;
               })
            << daten << QString() << ok;
        QTest::newRow("mark deleted") << mitKartei([](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            k.satzLesen(1);
            return k.loeschenMarkieren(1) == Kartei::Schreiben::Geschrieben;
        }) << daten << QString() << ok;
        QTest::newRow("restore deleted") << mitKartei([](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            const auto g = k.geloeschte();
            return k.wiederherstellen(g.at(0), QStringLiteral("Alt")) ==
                   Kartei::Schreiben::Geschrieben;
        }) << daten << QString() << ok;
        QTest::newRow("compaction") << mitKartei([](Kartei& k) {
            k.verdichten();
            return true;
        }) << daten << QString() << ok;
        QTest::newRow("repair") << mitKartei([](Kartei& k) {
            k.reparieren();
            return true;
        }) << kaputt << QString()
                                << ok;
        // The target already exists with other contents, so this and the other rows that name
        // ziel.orb test replacing a file, not just creating one.
        QTest::newRow("save as") << Befehl([](const QString& d, const QString& o) {
            Kartei k;
            k.waehlen(d);
            return k.kopieren(o + QStringLiteral("/ziel.orb"));
        }) << daten << QStringLiteral("ziel.orb")
                                 << ok;
        QTest::newRow("bring back a copy") << mitKartei([](Kartei& k) {
            // The last copy listed is the one jederZustand laid down before the command started.
            k.zurueckholen(k.kopien().back().pfad);
            return true;
        }) << daten << QString() << ok;
        QTest::newRow("a copy written elsewhere") << Befehl([](const QString& d, const QString& o) {
            Kartei k;
            k.waehlen(d);
            return k.kopieSpeichern(k.kopien().back(), o + QStringLiteral("/ziel.orb"));
        }) << daten << QStringLiteral("ziel.orb") << ok;
        QTest::newRow("import") << mitKartei([tag](Kartei& k) {
            austausch::importieren(k, austausch::planen("Objekt;Preis\nNeu;1\nAuch;2\n", tag));
            return true;
        }) << daten << QString() << ok;
        QTest::newRow("export") << Befehl([](const QString& d, const QString& o) {
            Kartei k;
            k.waehlen(d);
            k.einlesen(QStringLiteral("Alles"), false);
            austausch::exportieren(k, o + QStringLiteral("/ziel.orb"));
            return true;
        }) << daten << QStringLiteral("ziel.orb")
                                << ok;
        // The new state here is that the file is gone, which the comparison holds as an empty
        // optional.
        QTest::newRow("delete file")
            << mitKartei([](Kartei& k) { return k.dateiLoeschen(); }) << daten << QString() << ok;
        QTest::newRow("change many") << mitKartei([tag](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            const auto r = k.mehrereAendern(k.gelisteteGezeigt(), Feld::LagerOrt,
                                            QStringLiteral("Dachboden"), tag);
            return r.ergebnis == Kartei::Schreiben::Geschrieben && r.lesefehler.isEmpty();
        }) << daten << QString() << ok;

        // A stocktaking of every record: the first found elsewhere, the second present, the
        // rest missing once it is finished.
        const auto inventurVon = [](const QString& d, bool fertig) {
            // A fixed starting time, so that the result does not depend on the clock.
            inventur::Inventur i = inventur::Inventur::beginnen(
                d, {}, QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC));
            i.setzen(0, inventur::Status::Anderswo, QStringLiteral("Dachboden"));
            i.setzen(1, inventur::Status::Vorhanden);
            if (fertig)
                i.abschliessen();
            return i;
        };
        QTest::newRow("stocktaking state")
            << Befehl([inventurVon](const QString& d, const QString&) {
                   inventur::speichern(inventur::zustandsPfad(d), inventurVon(d, false).stand());
                   return true;
               })
            << daten << QStringLiteral("daten.orb.inventur") << ok;
        QTest::newRow("stocktaking state over the one before")
            << Befehl([inventurVon](const QString& d, const QString& o) {
                   inventur::speichern(o + QStringLiteral("/ziel.orb"),
                                       inventurVon(d, false).stand());
                   return true;
               })
            << daten << QStringLiteral("ziel.orb") << ok;
        // Works on the prepared ziel.orb, whose new state is "no file".
        QTest::newRow("stocktaking state removed") << Befehl([](const QString&, const QString& o) {
            return inventur::entfernen(o + QStringLiteral("/ziel.orb"));
        }) << daten << QStringLiteral("ziel.orb") << ok;
        QTest::newRow("stocktaking protocol")
            << Befehl([inventurVon](const QString& d, const QString& o) {
                   const inventur::Inventur i = inventurVon(d, true);
                   bericht::alsPdf(o + QStringLiteral("/ziel.orb"), bericht::auswertungsLayout(),
                                   QStringLiteral("Inventurprotokoll"), [&](QPainter& m) {
                                       bericht::inventurprotokollMalen(
                                           i, QDateTime(QDate(2025, 1, 2), QTime(9, 0)),
                                           QStringLiteral("Prüfer"), m);
                                   });
                   return true;
               })
            << daten << QStringLiteral("ziel.orb") << ok;
        QTest::newRow("stocktaking CSV")
            << Befehl([inventurVon](const QString& d, const QString& o) {
                   inventur::csvSchreiben(inventurVon(d, true), o + QStringLiteral("/ziel.orb"));
                   return true;
               })
            << daten << QStringLiteral("ziel.orb") << ok;
        QTest::newRow("stocktaking: missing deleted") << mitKartei([inventurVon](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            const inventur::Folge f =
                inventur::fehlendeLoeschen(k, inventurVon(k.dateiName(), true));
            // One record is deleted: number 0 was found elsewhere, 1 is present and 2 was deleted
            // before, which leaves number 3 as missing.
            return f.geschrieben == 1 && f.lesefehler.isEmpty();
        }) << daten << QString() << ok;
        QTest::newRow("stocktaking: places set") << mitKartei([inventurVon, tag](Kartei& k) {
            k.einlesen(QStringLiteral("Alles"), false);
            const inventur::Folge f =
                inventur::orteSetzen(k, inventurVon(k.dateiName(), true), tag);
            // Only record 0 was found elsewhere, so one place is written.
            return f.geschrieben == 1 && f.lesefehler.isEmpty();
        }) << daten << QString() << ok;
        // Lines that match nothing: exit code 1, the protocol written all the same.
        QTest::newRow("orv-kartei inventur")
            << kartei({QStringLiteral("inventur"), QStringLiteral("--alle"),
                       QStringLiteral("--vorhanden"), QStringLiteral("@tabelle.csv"),
                       QStringLiteral("--protokoll"), QStringLiteral("@ziel.orb")},
                      1)
            << daten << QStringLiteral("ziel.orb") << ok;

        QTest::newRow("orv-kartei hinzufuegen")
            << kartei({QStringLiteral("hinzufuegen"), QStringLiteral("--objekt"),
                       QStringLiteral("Neu")})
            << daten << QString() << ok;
        QTest::newRow("orv-kartei komprimieren")
            << kartei({QStringLiteral("komprimieren")}) << daten << QString() << ok;
        QTest::newRow("orv-kartei reparieren")
            << kartei({QStringLiteral("reparieren")}) << kaputt << QString() << ok;
        QTest::newRow("orv-kartei wiederherstellen")
            << kartei({QStringLiteral("wiederherstellen"), QStringLiteral("2"),
                       QStringLiteral("--kategorie"), QStringLiteral("Alt")})
            << daten << QString() << ok;
        QTest::newRow("orv-kartei import")
            << kartei({QStringLiteral("import"), QStringLiteral("@tabelle.csv")}) << daten
            << QString() << ok;
        QTest::newRow("orv-kartei setzen")
            << kartei({QStringLiteral("setzen"), QStringLiteral("--kategorie"), QStringLiteral("A"),
                       QStringLiteral("--neuer-lagerort"), QStringLiteral("Dachboden")})
            << daten << QString() << ok;
        QTest::newRow("orv-kartei loeschen")
            << kartei({QStringLiteral("loeschen"), QStringLiteral("--nr"), QStringLiteral("0,3")})
            << daten << QString() << ok;
        QTest::newRow("orv-kartei export")
            << kartei({QStringLiteral("export"), QStringLiteral("@ziel.orb")}) << daten
            << QStringLiteral("ziel.orb") << ok;
        // The name of the new copy is not known in advance. The folder is given instead, and
        // jederZustand looks for the one file that was not there before.
        QTest::newRow("orv-kartei sichern") << kartei({QStringLiteral("sichern")}) << daten
                                            << QStringLiteral(".daten.orb.sicherungen/") << ok;
        // The name must be that of the copy jederZustand lays down before the command.
        QTest::newRow("orv-kartei zurueckholen")
            << kartei({QStringLiteral("zurueckholen"),
                       QStringLiteral("2025-01-01T08-00-00 sichern.orb")})
            << daten << QString() << ok;

        // The planted faults: the test must catch both.
        QTest::newRow("fault: compaction without flushes") << mitKartei([](Kartei& k) {
            k.verdichten();
            return true;
        }) << daten << QString() << int(Fehler::OhneFlush);
        // File flushes stay in the recording here, so contents are settled while every name change
        // remains pending to the end.
        QTest::newRow("fault: compaction without folder flushes") << mitKartei([](Kartei& k) {
            k.verdichten();
            return true;
        }) << daten << QString() << int(Fehler::OhneOrdnerFlush);
        QTest::newRow("fault: write in place without journal")
            << mitKartei(schreiben) << daten << QString() << int(Fehler::OhneJournal);
        QTest::newRow("fault: append without journal") << mitKartei([neu, tag](Kartei& k) {
            k.anhaengen(neu, tag);
            return true;
        }) << daten << QString() << int(Fehler::OhneJournal);
    }

    void jederZustand() {
        QFETCH(Befehl, befehl);
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, beobachtet);
        QFETCH(int, fehler);

        QTemporaryDir wurzel;
        // Recorded paths are compared with the roots as text, so links in the temporary path are
        // resolved first.
        const QString basis = QFileInfo(wurzel.path()).canonicalFilePath();
        const QString ordner = basis + QStringLiteral("/daten");
        const QString xdg = basis + QStringLiteral("/xdg");
        QVERIFY(QDir().mkpath(ordner) && QDir().mkpath(xdg));
        // Moves the user data folder into the test tree. The notes on work files then fall under a
        // root of the model, and the real folder of whoever runs the test is left alone.
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
        const QStringList wurzeln{ordner, xdg};
        const QString daten = ordner + QStringLiteral("/daten.orb");
        QString ziel = beobachtet.isEmpty() ? daten : ordner + QLatin1Char('/') + beobachtet;
        const QString notizen = xdg + QStringLiteral("/orv/arbeitsdateien");

        // An empty value means no data file at all, and then no older copy either.
        if (!inhalt.isEmpty()) {
            schreibe(daten, inhalt);
            // An older copy, to be brought back.
            QVERIFY(QDir().mkpath(sicherungen::ordner(daten)));
            schreibe(sicherungen::ordner(daten) +
                         QStringLiteral("/2025-01-01T08-00-00 sichern.orb"),
                     bytes(satz(QStringLiteral("Alt"), QStringLiteral("gesichert"))));
        }
        schreibe(ordner + QStringLiteral("/tabelle.csv"), "Objekt;Preis\nNeu;1\nAuch;2\n");
        schreibe(ordner + QStringLiteral("/ziel.orb"), "alter Inhalt");
        // A file no command has any business with; it must come through every state unchanged.
        schreibe(ordner + QStringLiteral("/nachbar.orb"), "gehoert dem Nutzer");
        // Snapshot and model are both taken here, with the files laid out and the command not yet
        // run. The model treats what it reads as durable.
        const Platte::Zustand anfang = jetzt(wurzeln);
        auto alt = datei(anfang, ziel);
        Platte platte(wurzeln);

        std::vector<Aufruf>& aufrufe = aufgezeichnet();
        aufrufe.clear();
        dateisystem::protokoll::aufzeichnen([&aufrufe](const Aufruf& a) { aufrufe.push_back(a); });
        bool erledigt = false;
        try {
            erledigt = befehl(daten, ordner);
        } catch (const OrvFehler& e) {
            // Switched off before leaving, as the recorder would otherwise stay active beyond this
            // row.
            dateisystem::protokoll::aufzeichnen({});
            QFAIL(qPrintable(e.meldung()));
        }
        dateisystem::protokoll::aufzeichnen({});
        QVERIFY(erledigt);
        if (ziel.endsWith(QLatin1Char('/'))) {
            QStringList gemacht;
            for (const auto& [p, b] : jetzt(wurzeln))
                if (p.startsWith(ziel) && !p.endsWith(QLatin1Char('/')) && !anfang.count(p))
                    gemacht << p;
            // Exactly one new file is accepted. It then becomes the target, and its old state is
            // "no file".
            QCOMPARE(gemacht.size(), 1);
            ziel = gemacht.first();
            alt = datei(anfang, ziel);
        }
        const Platte::Zustand fertig = jetzt(wurzeln);
        const auto neu = datei(fertig, ziel);
        // If the command changed nothing, old and new would be the same and the comparison below
        // could not tell a lost result from a kept one.
        QVERIFY(neu != alt);
        // The command keeps the data file as it was in a copy of its own.
        const bool kopiert =
            ziel == daten && std::any_of(fertig.begin(), fertig.end(), [&](const auto& e) {
                // Counts new files directly in the folder of copies, leaving out names that begin
                // with a dot.
                return !anfang.count(e.first) &&
                       QFileInfo(e.first).absolutePath() == sicherungen::ordner(daten) &&
                       !QFileInfo(e.first).fileName().startsWith(QLatin1Char('.'));
            });
        aufrufe = ohne(aufrufe, Fehler(fehler));
        // Without a mark, success is reported after the last call, so only the final step demands
        // the new file.
        std::size_t gemeldetAb = aufrufe.size();
        for (std::size_t i = 0; i < aufrufe.size(); ++i) {
            if (aufrufe[i].fd == -1 && aufrufe[i].pfad == gemeldetMarke().pfad) {
                // With the mark at index 7, seven calls come before it. Once it is removed, step 7
                // is the state after those seven calls and the first that must show the new file.
                aufrufe.erase(aufrufe.begin() + std::ptrdiff_t(i));
                gemeldetAb = i;
                break;
            }
        }

        // Files a command may leave on purpose, besides the one it makes.
        const QSet<QString> ausgaben{daten + QStringLiteral(".rest")};
        QStringList fehlschlaege;
        long gebaut = 0;
        long geprueft = 0;
        QSet<QByteArray> schonGeprueft;
        // N calls give N + 1 moments for a cut, the first before any call. The model is only ever
        // moved forward.
        for (std::size_t schritt = 0; schritt <= aufrufe.size(); ++schritt) {
            if (schritt > 0)
                platte.anwenden(aufrufe[schritt - 1]);
            const bool gemeldet = schritt >= gemeldetAb;
            for (const Platte::Zustand& z : platte.zustaende(gebaut)) {
                QCryptographicHash h(QCryptographicHash::Sha1);
                for (const auto& [p, b] : z)
                    h.addData(QByteArray(p.toUtf8() + '\0' + b + '\0'));
                // The demand is part of the key: a state already checked before the report is
                // checked again after it, because the old file is no longer accepted then.
                h.addData(gemeldet ? "!" : "?");
                if (schonGeprueft.contains(h.result()))
                    continue;
                schonGeprueft.insert(h.result());
                ++geprueft;
                const QString wo =
                    QStringLiteral("cut after call %1 of %2").arg(schritt).arg(aufrufe.size());
                // The state on disk, then the next start (after the restart a power cut means):
                // its cleanup and an open of the file.
                herstellen(wurzeln, z);
                QStringList gesagt;
                // The callback refers to a local list, so it is taken back before that list goes
                // out of scope.
                sicherungen::setzeVerlustMeldung([&gesagt](const QString& m) { gesagt << m; });
                dateibefehle::setzeStartKennung("nach dem Stromausfall");
                Kartei::aufraeumenBeimStart();
                dateibefehle::setzeStartKennung({});
                sicherungen::setzeVerlustMeldung({});
                // The data file may rightly be absent, before a create or after a delete; then
                // there is nothing to open.
                if (dateibefehle::existiert(daten)) {
                    try {
                        SatzDatei kanal;
                        kanal.zuweisen(daten);
                        kanal.oeffnen(SatzDatei::Sperre::Lesen);
                        kanal.schliessen();
                    } catch (const OrvFehler& e) {
                        // Failures are collected and the loop goes on, so one run shows all
                        // affected cuts and a planted fault can be told from a clean pass.
                        fehlschlaege
                            << wo + QStringLiteral(": the next open failed: ") + e.meldung();
                    }
                }
                // Taken after the open as well as the cleanup, so whatever either of them changes
                // is part of the result.
                const Platte::Zustand danach = jetzt(wurzeln);
                const auto ist = datei(danach, ziel);
                // Optionals are compared, so a missing file equals only an old or new state in
                // which it is missing.
                if (ist != alt && ist != neu)
                    fehlschlaege << wo + QStringLiteral(": neither old nor new");
                else if (gemeldet && ist != neu)
                    fehlschlaege << wo + QStringLiteral(": reported done, but old");
                for (const auto& [p, b] : danach) {
                    if (p == ziel || ausgaben.contains(p) || p.endsWith(QLatin1Char('/')))
                        continue;
                    // Checked before the comparison with the start, so that a leftover is named as
                    // such and not as a changed file.
                    if (p.startsWith(notizen) || p.contains(QStringLiteral("orv-arbeit")) ||
                        p.endsWith(QStringLiteral(".journal")))
                        fehlschlaege << wo + QStringLiteral(": left behind: ") + p;
                    else if (datei(anfang, p) == b)
                        continue;
                    // A copy that a command made: whole, the data file as it was before.
                    else if (!datei(anfang, p) &&
                             p.startsWith(sicherungen::ordner(daten) + QLatin1Char('/'))) {
                        // Compared with the data file from before the command, even when the
                        // command's target is another file.
                        if (std::optional<QByteArray>(b) != datei(anfang, daten))
                            fehlschlaege << wo + QStringLiteral(": a copy not whole: ") + p;
                    } else
                        fehlschlaege << wo + QStringLiteral(": changed: ") + p;
                }
                // The loop above sees only files that still exist; this one finds those that
                // vanished.
                for (const auto& [p, b] : anfang)
                    if (p != ziel && !p.endsWith(QLatin1Char('/')) && !danach.count(p))
                        fehlschlaege << wo + QStringLiteral(": lost: ") + p;
                // The file changed, and its state before is in no copy: that is said.
                if (kopiert && ist == neu && gesagt.isEmpty() &&
                    std::none_of(danach.begin(), danach.end(), [&](const auto& e) {
                        // The older copy from the preparation does not count, only one made by the
                        // command. `alt` is the data file here, because `kopiert` requires it to
                        // be the target.
                        return !anfang.count(e.first) &&
                               e.first.startsWith(sicherungen::ordner(daten) + QLatin1Char('/')) &&
                               std::optional<QByteArray>(e.second) == alt;
                    }))
                    fehlschlaege << wo + QStringLiteral(": the copy of the old file lost unsaid");
            }
        }
        // Several states of the same cut can give the same message.
        fehlschlaege.removeDuplicates();
        // For a planted fault the verdict is turned round: at least one failure must have been
        // found.
        if (fehler != int(Fehler::Keiner)) {
            QVERIFY2(!fehlschlaege.isEmpty(), "the planted fault went unnoticed");
            qInfo("%s: caught, %d states built, %ld checked; first: %s", QTest::currentDataTag(),
                  int(gebaut), geprueft, qPrintable(fehlschlaege.first()));
            return;
        }
        // Shows at most the first ten messages, since one mistake can fail in a great many states.
        QVERIFY2(fehlschlaege.isEmpty(),
                 qPrintable(fehlschlaege.mid(0, 10).join(QLatin1Char('\n'))));
        qInfo("%s: %zu calls, %ld states built, %ld distinct states checked",
              QTest::currentDataTag(), aufrufe.size(), gebaut, geprueft);
    }
};

// A protocol is painted with fonts, which need the application of the interface (off screen).
QTEST_MAIN(TestStromausfall)
#include "tst_stromausfall.moc"
