/*
 * Creates a small certificate setup with the openssl program and runs a TLS websocket server on
 * it. TestCertificates writes the CA, server and client files into its temporary folder; the
 * server loads its chain and key from there, so the certificates must be complete first. One
 * thread accepts clients one after another and passes each message to the handler, whose return
 * value is the reply. The destructor wakes that thread from whichever socket call it blocks in and
 * joins it.
 */
#include "TlsFixtures.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "utility/process.h"

namespace vorlink_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

TestCertificates::TestCertificates(const std::string& server_ip) {
    ca = dir.file("ca.pem");
    ca_key = dir.file("ca.key");
    server_cert = dir.file("server.pem");
    server_key = dir.file("server.key");
    client_cert = dir.file("client.pem");
    client_key = dir.file("client.key");
    other_ca = dir.file("other-ca.pem");
    // Each request makes a new P-256 key, and -nodes leaves it unencrypted so that it loads
    // without a passphrase.
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto req = [&](std::vector<std::string> args) {
        std::vector<std::string> a = {"openssl", "req"};
        a.insert(a.end(), ec.begin(), ec.end());
        a.insert(a.end(), args.begin(), args.end());
        exec(a, true);
    };
    req({"-x509", "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Vorlink test CA"});
    // A second, self-signed CA that signs neither of the two certificates, for checks against the
    // wrong root.
    req({"-x509", "-keyout", dir.file("other.key"), "-out", other_ca, "-days", "2", "-subj", "/CN=Other CA"});
    // A client that connects by IP address compares it with the subjectAltName, so the name in the
    // subject alone would not do.
    write_file(dir.file("server.ext"), "subjectAltName=IP:" + server_ip + "\nextendedKeyUsage=serverAuth\n");
    write_file(dir.file("client.ext"), "extendedKeyUsage=clientAuth\n");
    req({"-keyout", server_key, "-out", dir.file("server.csr"), "-subj", "/CN=" + server_ip});
    req({"-keyout", client_key, "-out", dir.file("client.csr"), "-subj", "/CN=station"});
    exec({"openssl", "x509", "-req", "-in", dir.file("server.csr"), "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
          "-out", server_cert, "-days", "2", "-extfile", dir.file("server.ext")},
         true);
    exec({"openssl", "x509", "-req", "-in", dir.file("client.csr"), "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
          "-out", client_cert, "-days", "2", "-extfile", dir.file("client.ext")},
         true);
    // openssl prints a label, an equals sign and the colon-separated digest; the part after the
    // sign is kept, without the newline.
    const std::string fp = exec({"openssl", "x509", "-in", server_cert, "-noout", "-fingerprint", "-sha256"});
    const auto eq = fp.find('=');
    if (eq != std::string::npos)
        server_sha256 = fp.substr(eq + 1);
    while (!server_sha256.empty() && (server_sha256.back() == '\n'))
        server_sha256.pop_back();
    // Results of the single openssl calls are not looked at; ok covers them by asking for the
    // final files and the fingerprint.
    ok = file_exists(server_cert) && file_exists(client_cert) && !server_sha256.empty();
}

struct TlsWebsocketServer::Impl {
    asio::io_context ioc;
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex m;
    // Descriptors of accepted clients, kept so that the destructor can interrupt a read on another
    // thread; guarded by m.
    std::vector<int> open_fds;
};

TlsWebsocketServer::TlsWebsocketServer(const std::string& ip, unsigned short port, const TestCertificates& certs,
                                       Handler handler)
    : _impl(std::make_unique<Impl>()) {
    Impl& s = *_impl;
    s.ssl.use_certificate_chain_file(certs.server_cert);
    s.ssl.use_private_key_file(certs.server_key, asio::ssl::context::pem);
    const tcp::endpoint at(asio::ip::make_address(ip), port);
    s.acceptor.open(at.protocol());
    // Lets a new server bind the same fixed port while connections of an earlier one are still in
    // TIME_WAIT.
    s.acceptor.set_option(asio::socket_base::reuse_address(true));
    s.acceptor.bind(at);
    s.acceptor.listen();
    s.thread = std::thread([this, handler] {
        Impl& s = *_impl;
        while (!s.stop) {
            beast::error_code ec;
            tcp::socket sock(s.ioc);
            s.acceptor.accept(sock, ec);
            if (ec || s.stop)
                break;
            {
                // Noted before the socket is moved into the stream; the move keeps the same
                // descriptor.
                std::lock_guard lock(s.m);
                s.open_fds.push_back(sock.native_handle());
            }
            beast::websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(sock), s.ssl);
            ws.next_layer().handshake(asio::ssl::stream_base::server, ec);
            if (ec)
                continue;
            ws.accept(ec);
            if (ec)
                continue;
            // Counts a client only after both the TLS and the websocket handshake have succeeded.
            ++_connections;
            while (!s.stop) {
                beast::flat_buffer buffer;
                ws.read(buffer, ec);
                if (ec)
                    break;
                const std::string answer = handler(beast::buffers_to_string(buffer.data()));
                // An empty answer from the handler means dropping the connection: the TCP socket
                // is closed without a websocket close frame, as if the link had failed.
                if (answer.empty()) {
                    beast::get_lowest_layer(ws).close(ec);
                    break;
                }
                ws.text(true);
                ws.write(asio::buffer(answer), ec);
                if (ec)
                    break;
            }
            {
                std::lock_guard lock(s.m);
                s.open_fds.clear();
            }
        }
    });
}

TlsWebsocketServer::~TlsWebsocketServer() {
    Impl& s = *_impl;
    // Set before the shutdowns, so the thread finds it when it wakes. Shutting down the acceptor
    // ends a blocked accept(), and shutting down the clients ends a blocked read; without both,
    // join() could wait forever.
    s.stop = true;
    ::shutdown(s.acceptor.native_handle(), SHUT_RDWR);
    {
        std::lock_guard lock(s.m);
        for (int fd : s.open_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    s.thread.join();
}

} // namespace vorlink_test
