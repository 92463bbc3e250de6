/*
 * Checks the sound files built into the program and the player behind Sound::Current(). A small
 * WAVE reader turns each resource into format fields and samples, which are held against fixed
 * limits, and Qt then loads the same sources itself. The player tests call Play() with known and
 * unknown names while dialogs and log messages are collected. The message handler and the current
 * sound are shared by the whole process, so the objects that replace them have to end in reverse
 * order of their creation.
 */
#include "platform/Dialogs.h"
#include "platform/Sound.h"

#include "RecordingSound.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSoundEffect>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace zorva {
namespace {

using test::ReadWholeFile;
using test::RecordingSound;

// The format fields in the order in which they lie in the "fmt " chunk, and the raw little-endian
// samples of the "data" chunk.
struct WaveFormat {
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    QByteArray data;
};

// Reads a RIFF WAVE file: its "fmt " chunk and its "data" chunk; nothing when the headers or the
// chunk sizes are wrong.
std::optional<WaveFormat> ReadWave(const QByteArray &file)
{
    // Neither reader checks bounds, so each use needs an earlier check that the bytes exist.
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<uint16_t>(file.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<uint32_t>(file.constData() + at); };
    // The size test comes first, so u32(4) is not reached for a file under 12 bytes. The RIFF size
    // leaves out its own 8-byte header: a file of 44 bytes has to say 36.
    if (file.size() < 12 || file.left(4) != "RIFF" || file.mid(8, 4) != "WAVE" || u32(4) != file.size() - 8)
        return std::nullopt;
    WaveFormat wave;
    bool haveFormat = false;
    bool haveData = false;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // The loop condition keeps body within the file, so this difference cannot be negative,
        // and no sum with an untrue size is needed.
        if (size > file.size() - body)
            return std::nullopt;
        // A longer format chunk is accepted and its extra bytes are skipped. A shorter one counts
        // as absent, which ends in nothing below.
        if (id == "fmt " && size >= 16) {
            wave.format = u16(body);
            wave.channels = u16(body + 2);
            wave.sampleRate = u32(body + 4);
            wave.byteRate = u32(body + 8);
            wave.blockAlign = u16(body + 12);
            wave.bitsPerSample = u16(body + 14);
            haveFormat = true;
        } else if (id == "data") {
            wave.data = file.mid(body, size);
            haveData = true;
        }
        // Chunks start at even offsets: a body of 5 bytes at 20 puts the next header at 26, not
        // 25.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    return wave;
}

// Samples are widened to int before abs(), because 32768 does not fit in int16_t. Empty data gives
// 0, and an odd last byte is ignored.
int PeakOf(const QByteArray &samples)
{
    int peak = 0;
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<int16_t>(samples.constData() + at))));
    return peak;
}

TEST(Sound, TheSevenResourcesAreShortDistinctMonoPcmWaves)
{
    QSet<QByteArray> contents;
    for (const QString &name : SoundNames()) {
        SCOPED_TRACE(name.toStdString());
        // The path of the qrc URL behind a colon, such as ":/sounds/SOUND_1", is the form QFile
        // opens.
        const QByteArray resource = ReadWholeFile(QLatin1Char(':') + SoundSource(name).path());
        ASSERT_FALSE(resource.isEmpty());
        // The resource is the committed file of the same name, not another one.
        EXPECT_EQ(resource, ReadWholeFile(QStringLiteral(ZORVA_SOURCE_DIR "/resources/sounds/") + name
                                          + QStringLiteral(".wav")));
        const std::optional<WaveFormat> wave = ReadWave(resource);
        ASSERT_TRUE(wave.has_value());
        EXPECT_EQ(wave->format, 1); // PCM
        EXPECT_EQ(wave->channels, 1);
        EXPECT_EQ(wave->sampleRate, 22050u);
        EXPECT_EQ(wave->bitsPerSample, 16);
        EXPECT_EQ(wave->blockAlign, 2);
        EXPECT_EQ(wave->byteRate, 44100u);
        // 22050 samples of 2 bytes make 44100 bytes a second, so the limits allow 8820 to 44100
        // bytes.
        const double seconds = double(wave->data.size()) / 44100.0;
        EXPECT_GE(seconds, 0.2);
        EXPECT_LE(seconds, 1.0);
        EXPECT_GT(PeakOf(wave->data), 8000) << "audible, not near silence";
        // Equal samples under two names would merge here and leave fewer than seven entries.
        contents.insert(wave->data);
    }
    EXPECT_EQ(SoundNames().size(), 7);
    EXPECT_EQ(contents.size(), 7);
}

TEST(Sound, OnlyTheSevenNamesHaveASource)
{
    for (int n = 1; n <= 7; ++n) {
        const QString name = QStringLiteral("SOUND_%1").arg(n);
        EXPECT_EQ(SoundNames().at(n - 1), name);
        EXPECT_EQ(SoundSource(name), QUrl(QStringLiteral("qrc:/sounds/") + name));
    }
    for (const char *name : {"SOUND_0", "SOUND_8", "SOUND_-1", "sound_1", "SOUND_1.wav", "SOUND_", ""})
        EXPECT_TRUE(SoundSource(QString::fromLatin1(name)).isEmpty()) << name;
}

// Qt Multimedia reads the sources through its own loader; a source it cannot load ends in Error.
TEST(Sound, QtLoadsEveryResourceAsASoundEffect)
{
    for (const QString &name : SoundNames()) {
        SCOPED_TRACE(name.toStdString());
        QSoundEffect effect;
        effect.setSource(SoundSource(name));
        QElapsedTimer waited;
        waited.start();
        // Loading may need the event loop to finish. After 5 seconds the status is still Loading
        // and the check below fails.
        while (effect.status() == QSoundEffect::Loading && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(effect.status(), QSoundEffect::Ready);
    }
}

// Collects the messages Qt and the program write to the log while it lives, from any thread.
class LogCapture {
public:
    // The handler can run before m_messages is constructed, so the pointer is set only in the
    // body. Until then Handle() drops what it gets.
    LogCapture()
        : m_previous(qInstallMessageHandler(&LogCapture::Handle))
    {
        const std::lock_guard lock(s_mutex);
        s_messages = &m_messages;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        // A thread still inside Handle() either finishes its append first or finds null
        // afterwards, so it never writes to a destroyed list.
        const std::lock_guard lock(s_mutex);
        s_messages = nullptr;
    }
    QStringList Messages() const
    {
        const std::lock_guard lock(s_mutex);
        return m_messages;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const std::lock_guard lock(s_mutex);
        if (s_messages)
            s_messages->append(message);
    }

    // Static because Qt takes a plain function without a context pointer. Only one capture can
    // collect at a time.
    static inline std::mutex s_mutex;
    static inline QStringList *s_messages = nullptr;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

// The test machines have no audio output: every sound is asked for, twice over, and each call
// returns at once with no message box and nothing in the log.
TEST(Sound, TheRealOneWithoutAnAudioOutputPlaysQuietlyAndAtOnce)
{
    ScriptedDialogs dialogs;
    // Qt's audio back end may log once, when it first looks for an output; that is its own.
    Sound::Current().Play(SoundNames().first());

    LogCapture log;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int round = 0; round < 2; ++round) {
        for (const QString &name : SoundNames())
            Sound::Current().Play(name);
        for (const char *name : {"SOUND_0", "SOUND_8", ""})
            Sound::Current().Play(QString::fromLatin1(name));
    }
    EXPECT_LT(elapsed.elapsed(), 1000);
    // Work queued by Play() gets 300 ms to run, so that a late message is still caught.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join(u'\n').toStdString();
}

TEST(Sound, AnInstalledSoundIsUsedUntilTheOneBeforeIsBack)
{
    Sound &real = Sound::Current();
    {
        RecordingSound outer;
        Sound::Current().Play(QStringLiteral("SOUND_3"));
        {
            RecordingSound inner;
            // SOUND_9 has no source, yet the recorder keeps it: names are recorded as passed.
            Sound::Current().Play(QStringLiteral("SOUND_9"));
            EXPECT_EQ(inner.Played(), QStringList{QStringLiteral("SOUND_9")});
        }
        Sound::Current().Play(QStringLiteral("SOUND_7"));
        EXPECT_EQ(outer.Played(), (QStringList{QStringLiteral("SOUND_3"), QStringLiteral("SOUND_7")}));
        outer.Clear();
        EXPECT_TRUE(outer.Played().isEmpty());
    }
    EXPECT_EQ(&Sound::Current(), &real);
    // The sound found at the start must not be a recorder left installed by an earlier test.
    EXPECT_EQ(dynamic_cast<RecordingSound *>(&real), nullptr);
}

} // namespace
} // namespace zorva
