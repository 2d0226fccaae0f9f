// Ed25519 signatures of installers, made with the publisher's private key and checked against the
// public key built into the program, so that whoever controls the update server cannot make the
// desks run a program of their own.
#pragma once

#include <QString>

struct SignatureVerdict
{
    bool valid = false;
    // Why the signature was refused; empty when it is valid.
    QString reason;
};

// publicKey is base64 of a 32-byte Ed25519 public key, signature base64 of a 64-byte signature of
// the size bytes at data.
SignatureVerdict verifyEd25519(const QString &publicKey, const QString &signature, const uchar *data,
                               qint64 size);

// The same for a whole file, mapped into memory rather than read, so that a large installer is
// not held twice. Pure Ed25519 needs the whole message at once: run it off the GUI thread.
SignatureVerdict verifyFileEd25519(const QString &publicKey, const QString &signature, const QString &path);
