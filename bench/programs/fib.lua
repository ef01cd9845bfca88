-- fib(24) computed N times by the naive recursion: 150049 calls each.
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
s = 0
for _ = 1, @N@ do
  s = s + fib(24)
end
io.write(string.format("%d", s))
