#include "Bericht.h"

#include "datafile/DateiBefehle.h"

#include <QIODevice>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <exception>

namespace bericht {

// ---- the PDF, the safe way -------------------------------------------------------------------

namespace {

// Hands the PDF writer's many small writes on in large pieces. A failure is kept and thrown
// once the writer is done: an exception must not pass through Qt's code.
class PufferGeraet final : public QIODevice {
public:
    explicit PufferGeraet(const dateibefehle::Schreiber& schreiber) : m_schreiber(schreiber) {}
    bool isSequential() const override { return true; }
    void abschliessen() {
        weitergeben();
        if (m_fehler)
            std::rethrow_exception(m_fehler);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* daten, qint64 laenge) override {
        if (m_fehler)
            return -1;
        m_puffer.append(daten, laenge);
        if (m_puffer.size() >= (1 << 18))
            weitergeben();
        return m_fehler ? -1 : laenge;
    }

private:
    void weitergeben() {
        if (m_fehler || m_puffer.isEmpty())
            return;
        try {
            m_schreiber(m_puffer);
        } catch (...) {
            m_fehler = std::current_exception();
        }
        m_puffer.clear();
    }

    const dateibefehle::Schreiber& m_schreiber;
    QByteArray m_puffer;
    std::exception_ptr m_fehler;
};

} // namespace

void alsPdf(const QString& ziel, const QPageLayout& layout, const QString& titel,
            const std::function<void(QPainter&)>& malen) {
    dateibefehle::schreibeSicher(ziel, [&](const dateibefehle::Schreiber& schreiber) {
        PufferGeraet geraet(schreiber);
        geraet.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&geraet);
            pdf.setPageLayout(layout);
            pdf.setResolution(600);
            pdf.setTitle(titel);
            pdf.setCreator(QStringLiteral("ORV"));
            QPainter maler;
            if (!maler.begin(&pdf))
                throw OrvFehler(QStringLiteral("PDF kann nicht angelegt werden"));
            malen(maler); // on a throw the painter ends on the way out, into the work file
            maler.end();
        }
        geraet.abschliessen();
    });
}

} // namespace bericht
