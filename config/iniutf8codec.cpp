/*
 * Supplies the settings-file codec and a sanitiser for its values. The codec decodes as plain
 * UTF-8. When it encodes without a converter state, it carries a trailing high surrogate from one
 * call into the next, so a split pair is encoded as one character.
 */
#include "iniutf8codec.h"

#include <QString>
#include <QTextCodec>

namespace {

class IniUtf8Codec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("Hostara-INI-UTF-8"); }
    int mibEnum() const override { return -1; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        return utf8()->toUnicode(in, length, state);
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        // A caller-supplied state is left to the stock UTF-8 converter; only stateless calls use
        // m_pendingHigh.
        if (state)
            return utf8()->fromUnicode(in, length, state);
        QString text;
        int start = 0;
        if (!m_pendingHigh.isNull()) {
            // The held high half and this low half form one character; a held half that is not
            // followed by a low one is discarded. For example, calls with D83D and then DE00 emit
            // the four bytes of U+1F600 on the second call.
            if (length > 0 && in[0].isLowSurrogate()) {
                text += m_pendingHigh;
                text += in[0];
                start = 1;
            }
            m_pendingHigh = QChar();
        }
        int end = length;
        // A trailing high half is held back, so a call that brings only that half returns nothing.
        if (end > start && in[end - 1].isHighSurrogate())
            m_pendingHigh = in[--end];
        text.append(in + start, end - start);
        return text.toUtf8();
    }

private:
    // 106 is the IANA MIB number of UTF-8.
    static QTextCodec *utf8() { return QTextCodec::codecForMib(106); }

    // Written only from the GUI thread, like the settings file itself.
    mutable QChar m_pendingHigh;
};

} // namespace

QTextCodec *iniUtf8Codec()
{
    // Qt owns every codec once it is constructed and deletes them at exit.
    static QTextCodec *const codec = new IniUtf8Codec;
    return codec;
}

QString storableText(const QString &text)
{
    QString result = text;
    for (int i = 0; i < result.size(); ++i) {
        if (result.at(i).isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (result.at(i).isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}
