import { describe, expect, it } from "vitest";
import { checkConnection, normalizeServiceAddress } from "./serviceAddress.js";

const INVALID = "Địa chỉ máy chủ không hợp lệ";
const NEEDS_HTTPS = "Máy chủ từ xa phải dùng HTTPS";
const BAD_RECORD = "Thông tin kết nối hoặc token không hợp lệ";

describe("normalizeServiceAddress", () => {
  it.each([
    ["http://127.0.0.1:4318/", "http://127.0.0.1:4318"],
    ["http://localhost/api/", "http://localhost/api"],
    ["https://svc.example//", "https://svc.example/"],
    ["HTTPS://Svc.Example:443/", "https://svc.example"],
    ["http://[::1]:8080", "http://[::1]:8080"],
    ["http://LOCALHOST:1/x", "http://localhost:1/x"],
  ])("%s becomes %s", (address, expected) => {
    expect(normalizeServiceAddress(address)).toBe(expected);
  });

  it.each([
    ["http://192.168.1.5:4318", NEEDS_HTTPS],
    ["http://svc.example", NEEDS_HTTPS],
    ["http://127.0.0.2", NEEDS_HTTPS],
    ["ftp://svc.example", INVALID],
    ["https://user@svc.example", INVALID],
    ["https://:secret@svc.example", INVALID],
    ["https://svc.example/?a=1", INVALID],
    ["https://svc.example/#top", INVALID],
    ["http://user@localhost", INVALID],
  ])("%s is refused with %s", (address, message) => {
    expect(() => normalizeServiceAddress(address)).toThrow(new Error(message));
  });

  it("passes on the URL parser's own error for an address that does not parse", () => {
    expect(() => normalizeServiceAddress("not a url")).toThrow(TypeError);
  });
});

describe("checkConnection", () => {
  const url = "https://svc.example/";
  it.each([
    ["a 24-character token", { url, token: "a".repeat(24) }],
    ["24 spaces", { url, token: " ".repeat(24) }],
  ])("accepts %s and returns a fresh record", (_, value) => {
    const record = checkConnection({ ...value, extra: 1 });
    expect(record).toEqual({ url: "https://svc.example", token: value.token });
  });

  it.each([
    ["a 23-character token", { url, token: "a".repeat(23) }],
    ["null", null],
    ["a text", "https://svc.example"],
    ["an array", [url, "a".repeat(30)]],
    ["no url", { token: "a".repeat(30) }],
    ["a numeric token", { url, token: 1e30 }],
    ["a bad address and a short token", { url: "ftp://x", token: "short" }],
  ])("refuses %s", (_, value) => {
    expect(() => checkConnection(value)).toThrow(new Error(BAD_RECORD));
  });

  it("reports the address rule once the token passes", () => {
    expect(() => checkConnection({ url: "http://svc.example", token: "a".repeat(24) })).toThrow(new Error(NEEDS_HTTPS));
  });
});
