#pragma once
// A self-signed certificate (that is its own root) for the test servers.

#include <QString>

// The certificate and its key for certHost (a name or an IP address), made
// by openssl; false with openssl's message in error.
bool MakeTestCertificate(const QString& certHost, const QString& keyFile, const QString& certFile, QString* error = nullptr);
