// A release channel on loopback for the update tests: an HTTPS server whose certificate comes from
// a certificate authority made for the run (openssl), a minisign key pair made for the run, and
// packages signed by the real minisign tool. Nothing secret outlives the run's temporary folder.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import path from "node:path";

export const MANIFEST_PATH = "/brv-3d-releases/latest-macos.json";

function tool(program, args) {
  execFileSync(program, args, { stdio: ["ignore", "ignore", "pipe"] });
}

export function makeTls(dir) {
  const f = (name) => path.join(dir, name);
  writeFileSync(f("server.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  tool("openssl", ["req", "-x509", ...ec, "-keyout", f("ca.key"), "-out", f("ca.pem"), "-days", "2", "-subj", "/CN=Varnok test authority"]);
  tool("openssl", ["req", ...ec, "-keyout", f("server.key"), "-out", f("server.csr"), "-subj", "/CN=127.0.0.1"]);
  tool("openssl", ["x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-CAcreateserial",
    "-out", f("server.pem"), "-days", "2", "-extfile", f("server.ext")]);
  return { ca: f("ca.pem"), cert: f("server.pem"), key: f("server.key") };
}

export function makeMinisignKey(dir, name) {
  const pub = path.join(dir, `${name}.pub`);
  const secret = path.join(dir, `${name}.key`);
  tool("minisign", ["-G", "-W", "-f", "-p", pub, "-s", secret]);
  // The configuration's form: Base64 of the public-key file's text.
  return { pub, secret, configured: readFileSync(pub).toString("base64") };
}

export function sign(key, file, trustedComment) {
  const sig = `${file}.minisig`;
  tool("minisign", ["-S", "-s", key.secret, "-m", file, "-x", sig, "-t", trustedComment]);
  return readFileSync(sig, "utf8");
}

// Serves `routes`: path -> {status, body, headers} or {hang: true}. Requests are recorded.
export async function startReleaseServer(tls) {
  const routes = new Map();
  const requests = [];
  const hanging = new Set();
  const server = createServer({ key: readFileSync(tls.key), cert: readFileSync(tls.cert) }, (req, res) => {
    requests.push(req.url);
    const route = routes.get(req.url) ?? { status: 404, body: "not here" };
    if (route.hang) {
      hanging.add(res);
      return;
    }
    res.writeHead(route.status ?? 200, { ...(route.headers ?? {}), "content-length": Buffer.byteLength(route.body ?? "") });
    res.end(route.body ?? "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `https://127.0.0.1:${server.address().port}`;
  return {
    url: (p) => base + p,
    routes,
    requests,
    close: () => {
      for (const res of hanging) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
