-- s = add(s, 1) for N calls, with a global function and a counted loop like the Wexel program.
function add(a, b)
  local sum = a + b
  return sum
end
s = 0
for _ = 1, @N@ do
  s = add(s, 1)
end
io.write(string.format("%d", s))
