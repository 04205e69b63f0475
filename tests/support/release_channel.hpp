#pragma once
// What an updater test needs besides the stub server: a certificate authority and a server
// certificate for 127.0.0.1 (the openssl tool), and a minisign key pair with signatures made by
// the real minisign tool. Everything is made in the test's own folder; no secret key is kept.
#include "process.hpp"
#include "temp_dir.hpp"

#include <fcntl.h>
#include <sodium.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Runs a tool with its chatter (openssl's progress, minisign's hints) sent nowhere.
inline void run_tool(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the tool failed: " + argv[0] + " " + argv[1]);
}

struct TlsFiles {
    std::string ca, cert, key;
};

inline TlsFiles make_tls(const std::filesystem::path& dir) {
    const std::string d = dir.string();
    write_file(dir / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Varnok test authority"});
    run_tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
              d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
    run_tool({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
              "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", d + "/server.ext"});
    return {d + "/ca.pem", d + "/server.pem", d + "/server.key"};
}

struct MinisignKey {
    std::filesystem::path public_file, secret_file;
    // The configuration's form of the public key: Base64 of the key file's text.
    std::string configured() const {
        std::string text = read_file(public_file);
        std::vector<char> out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL));
        sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        return out.data();
    }
};

inline MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name) {
    MinisignKey k{dir / (name + ".pub"), dir / (name + ".key")};
    run_tool({"minisign", "-G", "-W", "-f", "-p", k.public_file.string(), "-s", k.secret_file.string()});
    return k;
}

// The text of the signature file for `file`; `legacy` signs the bytes ("Ed") instead of their hash.
inline std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& file,
                                 const std::string& trusted_comment, bool legacy = false) {
    std::filesystem::path sig = file.string() + ".minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_file.string(), "-m", file.string(),
                                     "-x",       sig.string(), "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    run_tool(argv);
    return read_file(sig);
}

}  // namespace testing_support
